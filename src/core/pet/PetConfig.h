#pragma once
// config.ini: every key the program reads or writes, with the default each
// reader uses. Readers differ on purpose (the life model starts a missing
// store at 10, feeding at 200, the status window shows "0"), so a row names
// its reader rather than the key alone. Keys compare without regard to case:
// "Age" and "age" are one key.

#include "core/pet/ProfileFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zuzu::pet::config {

inline constexpr std::string_view kFileName = "config.ini";

inline constexpr std::string_view kParameter = "parameter";
inline constexpr std::string_view kInfomation = "infomation"; // spelled so in every file
inline constexpr std::string_view kRinfo = "rinfo";

struct IntKey {
    std::string_view section;
    std::string_view key;
    std::int32_t def;
};

struct TextKey {
    std::string_view section;
    std::string_view key;
    std::string_view def;
};

// Section parameter: identity and character.
inline constexpr TextKey kAgtPath{kParameter, "AGTpath", ""};           // adoption at start-up
inline constexpr TextKey kUserName{kParameter, "username", "username"}; // placeholders: key itself
inline constexpr TextKey kPetNameForView{kParameter, "halname", "Zuzuling"};
inline constexpr TextKey kPetNameForBoard{kParameter, "halname", "Petname"};
inline constexpr TextKey kBirthday{kParameter, "birthday", "birthday"};
inline constexpr TextKey kPetId{kParameter, "ID", "ID"};
inline constexpr TextKey kMemo{kParameter, "memo", "memo"};
inline constexpr TextKey kBoardUserName{kParameter, "name", "username"};
// An AGTpath of fewer characters than this selects the default character.
inline constexpr int kMinAgtPathChars = 4;
inline constexpr std::string_view kDefaultCharacter = "agt\\peedy.agt"; // in the home folder

// Section infomation: needs and counters, as the life model reads them.
inline constexpr IntKey kFood{kInfomation, "food", 200};
inline constexpr IntKey kSleepy{kInfomation, "sleepy", 200};
inline constexpr IntKey kHappy{kInfomation, "happy", 200};
inline constexpr IntKey kFoodInStore{kInfomation, "FoodInStore", 10};
// Feeding rereads food and the store with defaults of its own.
inline constexpr IntKey kFeedFood{kInfomation, "food", 200};
inline constexpr IntKey kFeedStore{kInfomation, "foodInStore", 200};
inline constexpr IntKey kAge{kInfomation, "age", 0}; // life thread, status window, leaderboard
inline constexpr IntKey kExperience{kInfomation, "Experience", 0};
inline constexpr IntKey kAngel{kInfomation, "Angel", 0};
inline constexpr IntKey kDevil{kInfomation, "Devil", 0};
inline constexpr IntKey kCompliment{kInfomation, "Compliment", 0};
inline constexpr IntKey kSwear{kInfomation, "Swear", 0};
inline constexpr IntKey kHate{kInfomation, "Hate", 0};
inline constexpr IntKey kInsults{kInfomation, "Insults", 0};
// The status window shows these two as stored text.
inline constexpr TextKey kExperienceText{kInfomation, "Experience", "0"};
inline constexpr TextKey kFoodInStoreText{kInfomation, "FoodInStore", "0"};
// Age in life units; the status window shows whole years of this many.
inline constexpr std::int32_t kAgeUnitsPerYear = 365;
// Whole years of an age in life units, rounded down (an age below 0 is no
// year old either): as the status window shows it and the pet tells it.
inline constexpr std::int64_t WholeYears(std::int64_t units) {
    return units / kAgeUnitsPerYear - (units < 0 && units % kAgeUnitsPerYear != 0 ? 1 : 0);
}
// An adoption fills the store with this many rations.
inline constexpr std::int32_t kAdoptionStore = 20;
// An adoption starts the age again under this spelling; it is the same key
// as "age".
inline constexpr IntKey kAdoptionAge{kInfomation, "Age", 0};

// Section rinfo: leaderboard registration, 0 until registered.
inline constexpr IntKey kBoardId{kRinfo, "id", 0};

// Section links: the community server and the addresses the tips offer. A
// section of their own, so a reply's "<forum>" placeholder (filled from
// "parameter") never reads them. Both default to a server started on this
// computer (zuzu-server's own default address).
inline constexpr std::string_view kLinks = "links";
inline constexpr TextKey kBoardServer{kLinks, "server", "http://127.0.0.1:8080"};
inline constexpr TextKey kForumAddress{kLinks, "forum", "http://127.0.0.1:8080/phpBB/index.php"};
inline constexpr TextKey kSearchSite{kLinks, "searchsite", "www.bing.com"};
// The community server: teach uploads and shared knowledge.
inline constexpr TextKey kCommunityServer{kLinks, "server", "http://127.0.0.1:8080"};

// Section interface: the language of the windows and menus, "zh" or "en";
// empty follows the system locale.
inline constexpr std::string_view kInterface = "interface";
inline constexpr TextKey kLanguage{kInterface, "language", ""};

inline std::int32_t Read(const TProfileFile& f, const IntKey& k) {
    return f.ReadInteger(k.section, k.key, k.def);
}
inline std::string Read(const TProfileFile& f, const TextKey& k) {
    return f.ReadString(k.section, k.key, k.def);
}
inline void Write(TProfileFile& f, const IntKey& k, std::int32_t value) {
    f.WriteInteger(k.section, k.key, value);
}
inline void Write(TProfileFile& f, const TextKey& k, std::string_view value) {
    f.WriteString(k.section, k.key, value);
}

} // namespace zuzu::pet::config
