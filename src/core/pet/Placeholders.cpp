#include "core/pet/Placeholders.h"

#include "core/pet/PetConfig.h"
#include "core/pet/ProfileFile.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <optional>

namespace zuzu::pet {

std::string FillPlaceholders(std::string_view reply, const TProfileFile& config,
                             const platform::IClock& clock,
                             const platform::IDateTimeFormatter& formatter) {
    std::string text(reply);
    // Read once per reply, at the first placeholder: every value written
    // before this call is seen, and a reply full of markup does not read the
    // file hundreds of times.
    std::optional<TProfileText> profile;
    for (int done = 0; done < limits::kMaxPlaceholderReplacements; ++done) {
        const std::size_t open = text.find('<');
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            break;
        }
        if (!profile) {
            profile = config.Snapshot();
        }
        const std::string key = text.substr(open + 1, close - open - 1);
        std::string value = profile->ReadString(config::kParameter, key, key);
        const std::string_view trimmed = text::Trim(value);
        if (trimmed == "time") {
            value = formatter.LongTime(clock.WallNow());
        } else if (trimmed == "date") {
            value = formatter.ShortDate(clock.WallNow());
        }
        if (text.size() - (close - open + 1) + value.size() > limits::kMaxFilledReplyBytes) {
            break;
        }
        text.replace(open, close - open + 1, value);
    }
    return text;
}

} // namespace zuzu::pet
