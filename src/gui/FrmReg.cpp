#include "gui/FrmReg.h"

#include "core/pet/PetConfig.h"

namespace zuzu::gui {

TfrmReg::TfrmReg(const std::string& homeFolder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmReg"));
    const pet::TProfileFile config(homeFolder + "/" + std::string(pet::config::kFileName));
    const std::int32_t id = pet::config::Read(config, pet::config::kBoardId);
    setWindowTitle(id == 0 ? QStringLiteral("Online")
                           : QStringLiteral("online    Your ID is:%1").arg(id));
    resize(657, 499);
}

} // namespace zuzu::gui
