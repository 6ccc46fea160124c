#pragma once
// The real conversation engine (engine::TCnChat) behind the windows'
// IChatEngine, with the reply placeholders filled from config.ini.

#include "gui/ChatEngine.h"

#include <string>

namespace zuzu::platform {
class Opener;
class IClock;
class IDateTimeFormatter;
} // namespace zuzu::platform

namespace zuzu::gui {

struct TEngineSetup {
    std::string HomeFolder; // UTF-8; startup.xml and config.ini lie here
    platform::Opener* Opener = nullptr;
    const platform::IClock* Clock = nullptr;
    const platform::IDateTimeFormatter* Formatter = nullptr;
};

// Builds the engine and loads startup.xml with its knowledge, synchronously.
ChatEngineFactory CnChatEngineFactory(TEngineSetup setup);

} // namespace zuzu::gui
