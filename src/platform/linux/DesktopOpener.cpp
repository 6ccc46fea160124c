#include "platform/DesktopOpener.h"

#include "text/FileIo.h"
#include "text/Limits.h"
#include "text/PathResolve.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zuzu::platform {
namespace {

// Lower-cases ASCII only, and other bytes pass through unchanged, so every no-case comparison
// below ignores ASCII case only.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// Every byte at or below space counts as a blank, control characters included.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Returns the text after the last slash, or the whole string when there is no slash.
std::string BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Schemes a chat line would not hold by accident. Any other "word:" (a
// "re: hello" or "note:") stays text for the conversation.
bool IsWebAddress(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= ' ') {
            return false; // an address holds no blank; a sentence does
        }
    }
    for (std::string_view scheme : {"http://", "https://", "ftp://", "ftps://"}) {
        if (StartsWithNoCase(text, scheme) && text.size() > scheme.size()) {
            return true;
        }
    }
    for (std::string_view scheme : {"mailto:", "irc:", "ircs:", "news:"}) {
        if (StartsWithNoCase(text, scheme) && text.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

// Letters, digits and ". _ + -": what a program or desktop-entry id is
// spelled with, and no path.
bool IsProgramName(std::string_view s) {
    // Rejects a leading - or . so the name cannot pass for an option or a dot name, and caps its
    // length at 128 characters.
    if (s.empty() || s.size() > 128 || s.front() == '-' || s.front() == '.') {
        return false;
    }
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Linux programs that do what a Windows command did, best first. A
// candidate is a desktop-entry id (ending in ".desktop") or a program with
// its arguments.
struct Candidate {
    std::vector<std::string> Argv;
};

// Keys are lower case and have no .exe, which matches how PlanWindowsCommand normalises them. Each
// list is tried in order and the first available candidate wins. Entries ending in .desktop are
// looked up by id in the application folders, the rest through FindProgram, and any extra words
// are passed as arguments.
const std::map<std::string, std::vector<Candidate>>& WindowsCommands() {
    static const std::vector<Candidate> terminal = {
        {{"org.gnome.Console.desktop"}},
        {{"org.gnome.Terminal.desktop"}},
        {{"org.kde.konsole.desktop"}},
        {{"xfce4-terminal.desktop"}},
        {{"x-terminal-emulator"}},
        {{"gnome-terminal"}},
        {{"konsole"}},
        {{"xfce4-terminal"}},
        {{"lxterminal"}},
        {{"xterm"}},
    };
    static const std::vector<Candidate> editor = {
        {{"org.gnome.TextEditor.desktop"}},
        {{"org.gnome.gedit.desktop"}},
        {{"org.kde.kwrite.desktop"}},
        {{"org.kde.kate.desktop"}},
        {{"org.xfce.mousepad.desktop"}},
        {{"gnome-text-editor"}},
        {{"gedit"}},
        {{"kwrite"}},
        {{"kate"}},
        {{"mousepad"}},
        {{"pluma"}},
        {{"xed"}},
        {{"featherpad"}},
        {{"leafpad"}},
    };
    static const std::vector<Candidate> mail = {
        {{"thunderbird.desktop"}},
        {{"org.mozilla.Thunderbird.desktop"}},
        {{"org.gnome.Evolution.desktop"}},
        {{"org.kde.kmail2.desktop"}},
        {{"org.gnome.Geary.desktop"}},
        {{"claws-mail.desktop"}},
        {{"thunderbird"}},
        {{"evolution"}},
        {{"kmail"}},
        {{"geary"}},
        {{"claws-mail"}},
    };
    static const std::map<std::string, std::vector<Candidate>> table = {
        {"cmd", terminal},
        {"command", terminal},
        {"notepad", editor},
        {"wordpad", editor},
        {"write", editor},
        {"mspaint",
         {{{"org.kde.kolourpaint.desktop"}},
          {{"com.github.PintaProject.Pinta.desktop"}},
          {{"pinta.desktop"}},
          {{"gimp.desktop"}},
          {{"kolourpaint"}},
          {{"pinta"}},
          {{"gimp"}},
          {{"mtpaint"}}}},
        {"calc",
         {{{"org.gnome.Calculator.desktop"}},
          {{"org.kde.kcalc.desktop"}},
          {{"galculator.desktop"}},
          {{"mate-calc.desktop"}},
          {{"gnome-calculator"}},
          {{"kcalc"}},
          {{"galculator"}},
          {{"mate-calc"}},
          {{"qalculate-gtk"}},
          {{"xcalc"}}}},
        {"explorer",
         {{{"org.gnome.Nautilus.desktop"}},
          {{"org.kde.dolphin.desktop"}},
          {{"thunar.desktop"}},
          {{"pcmanfm.desktop"}},
          {{"nemo.desktop"}},
          {{"caja.desktop"}},
          {{"nautilus"}},
          {{"dolphin"}},
          {{"thunar"}},
          {{"pcmanfm"}},
          {{"nemo"}},
          {{"caja"}}}},
        {"control",
         {{{"gnome-control-center.desktop"}},
          {{"org.gnome.Settings.desktop"}},
          {{"systemsettings.desktop"}},
          {{"org.kde.systemsettings.desktop"}},
          {{"xfce-settings-manager.desktop"}},
          {{"gnome-control-center"}},
          {{"systemsettings"}},
          {{"xfce4-settings-manager"}},
          {{"lxqt-config"}}}},
        {"appwiz.cpl",
         {{{"org.gnome.Software.desktop"}},
          {{"org.kde.discover.desktop"}},
          {{"synaptic.desktop"}},
          {{"gnome-software"}},
          {{"plasma-discover"}},
          {{"synaptic-pkexec"}}}},
        {"timedate.cpl",
         {{{"gnome-datetime-panel.desktop"}},
          {{"gnome-control-center", "datetime"}},
          {{"systemsettings", "kcm_clock"}},
          {{"time-admin"}}}},
        {"taskmgr",
         {{{"gnome-system-monitor.desktop"}},
          {{"org.gnome.SystemMonitor.desktop"}},
          {{"org.kde.plasma-systemmonitor.desktop"}},
          {{"gnome-system-monitor"}},
          {{"plasma-systemmonitor"}},
          {{"xfce4-taskmanager"}}}},
        {"msimn", mail},
        {"outlook", mail},
    };
    return table;
}

// Fills out even on failure, but callers use it only when this returns true.
bool ReadSmallFile(const std::string& file, std::string& out) {
    text::TReadResult r = text::ReadWholeFile(file, limits::kMaxDesktopFileBytes);
    out = std::move(r.bytes);
    return r.Ok();
}

// Reads only offset plus the magic's length, so a shorter file cannot match.
bool StartsWithBytes(const std::string& file, std::string_view magic, std::size_t offset) {
    const text::TReadResult r = text::ReadFileStart(file, offset + magic.size());
    return r.Ok() && r.bytes.size() == offset + magic.size() &&
           std::string_view(r.bytes).substr(offset) == magic;
}

bool IsScript(const std::string& file) {
    return StartsWithBytes(file, "#!", 0);
}

bool IsAppImage(const std::string& file) {
    // True when the file name ends in .AppImage in any case, or when bytes 8 to 10 hold AI
    // followed by the byte 1 or 2.
    return EndsWithNoCase(file, ".AppImage") || StartsWithBytes(file, "AI\x02", 8) ||
           StartsWithBytes(file, "AI\x01", 8);
}

// realpath allocates its result with malloc, hence the free. An empty string means the path could
// not be resolved.
std::string RealPath(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (r == nullptr) {
        return {};
    }
    std::string out = r;
    std::free(r);
    return out;
}

// Undoes the escapes of a desktop-entry string value.
std::string UnescapeValue(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            switch (n) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += n;
            }
        } else {
            out += v[i];
        }
    }
    return out;
}

} // namespace

// Splits an Exec value into words at spaces and tabs. Double quotes group a word, and inside them
// a backslash escapes only ", `, $ or \. An unterminated quote, or more than kMaxExecArguments
// words, gives nullopt. For example, a "b c" "x\$y" yields a, b c and x$y, and "" yields one empty
// word.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec) {
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                cur += exec[++i];
            } else {
                cur += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inArg) {
                args.push_back(std::move(cur));
                cur.clear();
                inArg = false;
            }
        } else if (c == '"') {
            quoted = true;
            inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
        // Checked after every character, so an over-long line stops early instead of being split
        // in full.
        if (args.size() > limits::kMaxExecArguments) {
            return std::nullopt;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inArg) {
        args.push_back(std::move(cur));
    }
    return args;
}

// Lists the application folders, the user folder first: XDG_DATA_HOME if it is absolute, otherwise
// HOME/.local/share. Then comes each absolute entry of XDG_DATA_DIRS, or of the built-in list when
// that variable is unset or empty. For example, XDG_DATA_DIRS=/opt/share::rel adds only
// /opt/share/applications after the user folder.
std::vector<std::string> XdgApplicationFolders() {
    std::vector<std::string> folders;
    auto add = [&](std::string_view base) {
        if (!base.empty() && base.front() == '/') {
            folders.push_back(std::string(base) + "/applications");
        }
    };
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        add(dataHome);
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        add(std::string(home) + "/.local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list =
        (dirs != nullptr && dirs[0] != '\0') ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

// A name containing a slash must be an absolute path to an executable regular file. A bare name is
// searched in each absolute PATH folder, or in a built-in list when PATH is unset. An empty string
// means nothing was found.
std::string FindProgramOnPath(std::string_view name) {
    auto executable = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (name.empty() || name.size() > limits::kMaxPathBytes) {
        return {};
    }
    if (name.find('/') != std::string_view::npos) {
        return name.front() == '/' && executable(std::string(name)) ? std::string(name)
                                                                    : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string_view list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        // A relative PATH entry would make the working folder decide.
        if (dir.empty() || dir.front() != '/') {
            continue;
        }
        std::string candidate = std::string(dir) + "/" + std::string(name);
        if (executable(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Starts argv with a double fork. The intermediate child calls setsid, forks the program and exits
// at once, so waitpid below returns quickly and the program is not this process's child. A
// close-on-exec pipe reports the outcome: a successful execve closes it with nothing written,
// while a failed fork or execve writes errno first.
bool SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        return false;
    }
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(errPipe[0]);
        close(errPipe[1]);
        return false;
    }
    if (child == 0) {
        close(errPipe[0]);
        setsid();
        const pid_t grandchild = fork();
        // The intermediate child exits 0 in both cases, so a failed second fork is reported only
        // through the pipe.
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!write(errPipe[1], &e, sizeof e);
            }
            _exit(0);
        }
        // The program starts with no blocked signals and with default SIGPIPE handling, whatever
        // this process had set.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // Standard input and output go to /dev/null, and standard error is left as inherited.
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            if (devNull > STDERR_FILENO) {
                close(devNull);
            }
        }
        // Descriptors the program did not mark close-on-exec stay ours.
        syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
        execve(args[0], args.data(), environ);
        const int e = errno;
        (void)!write(errPipe[1], &e, sizeof e);
        _exit(127);
    }
    close(errPipe[1]);
    int status = 0;
    // Retries on EINTR so the intermediate child is reaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childErrno = 0;
    ssize_t n;
    while ((n = read(errPipe[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(errPipe[0]);
    // n is 0 only at end of file, which means execve succeeded. A written errno or a read error
    // both give false.
    return n == 0;
}

DesktopOpener::DesktopOpener() : DesktopOpener(Options{}) {}

// Each empty option is filled from the environment or a default function, so later code calls
// FindProgram and Spawn without checking them.
DesktopOpener::DesktopOpener(Options options) : options_(std::move(options)) {
    if (options_.ApplicationFolders.empty()) {
        options_.ApplicationFolders = XdgApplicationFolders();
    }
    if (!options_.FindProgram) {
        options_.FindProgram = FindProgramOnPath;
    }
    if (!options_.Spawn) {
        options_.Spawn = SpawnDetached;
    }
    if (options_.HomeFolder.empty()) {
        const char* home = std::getenv("HOME");
        options_.HomeFolder = home != nullptr ? home : "";
    }
}

// A failed plan's result is returned unchanged, and a good plan whose spawn fails becomes
// kOpenLaunchFailed.
int DesktopOpener::Open(OpenOrigin origin, std::string_view text) {
    const LaunchPlan plan = Plan(origin, text);
    if (!OpenSucceeded(plan.Result)) {
        return plan.Result;
    }
    return options_.Spawn(plan.Argv) ? kOpenOk : kOpenLaunchFailed;
}

// Over-long text, or text containing a NUL, gets the default LaunchPlan.
LaunchPlan DesktopOpener::Plan(OpenOrigin origin, std::string_view raw) const {
    if (raw.size() > limits::kMaxPathBytes || raw.find('\0') != std::string_view::npos) {
        return {};
    }
    // Paths stored by the Windows program used "\"; a Linux name may hold
    // one too, so the path as given is tried first. Letter case is kept: a
    // typed path opens that file or nothing.
    auto existingPath = [](const std::string& path) -> std::string {
        const text::TResolvedPath r = text::ResolvePath(path, {}, {.anyCase = false});
        return r.found ? r.path.string() : std::string();
    };

    // Indexed items are taken only as paths and never parsed as commands. IndexedFile may launch
    // programs, while IndexedDocument may not.
    if (origin == OpenOrigin::IndexedFile || origin == OpenOrigin::IndexedDocument) {
        const std::string path = existingPath(std::string(raw));
        return path.empty() ? LaunchPlan{} : PlanPath(path, origin == OpenOrigin::IndexedFile);
    }

    // The text is converted from CP936 before it is trimmed. The trimmed view points into a
    // temporary and is copied into text within the same expression.
    const std::string text(TrimBlanks(CommandTextToUtf8(raw)));
    if (text.empty()) {
        return {};
    }
    if (IsWebAddress(text)) {
        return PlanDefault(text);
    }
    if (StartsWithNoCase(text, "www.") && text.size() > 4 &&
        text.find_first_of(" \t") == std::string::npos) {
        return PlanDefault("http://" + text);
    }
    // Only absolute paths: a relative one would be read against the
    // program's home folder, where words like "example" name folders.
    std::string path;
    if (text.front() == '/' || text.front() == '\\') {
        path = existingPath(text);
    } else if (text.rfind("~/", 0) == 0 && !options_.HomeFolder.empty()) {
        path = existingPath(options_.HomeFolder + text.substr(1));
    }
    if (!path.empty()) {
        return PlanPath(path, true);
    }
    // Past this point the text must look like a bare program name, so a chat sentence never
    // reaches the program lookups.
    if (!IsProgramName(text)) {
        return {};
    }
    // The Windows command table goes first, so notepad maps to an editor before any desktop entry
    // named notepad is considered.
    if (LaunchPlan p = PlanWindowsCommand(text); OpenSucceeded(p.Result)) {
        return p;
    }
    return PlanApplication(text);
}

// Hands target to xdg-open, or to gio open when xdg-open is missing. With neither, the result is
// kOpenNoAssociation.
LaunchPlan DesktopOpener::PlanDefault(const std::string& target) const {
    if (std::string p = options_.FindProgram("xdg-open"); !p.empty()) {
        return {kOpenOk, {p, target}};
    }
    if (std::string p = options_.FindProgram("gio"); !p.empty()) {
        return {kOpenOk, {p, "open", target}};
    }
    return {kOpenNoAssociation, {}};
}

// A path that cannot be stat-ed gives the default LaunchPlan, and devices, pipes and sockets are
// denied. With mayLaunch false, launchers and executable AppImages or scripts are refused with
// kOpenAccessDenied instead of being passed to the default handler.
LaunchPlan DesktopOpener::PlanPath(const std::string& path, bool mayLaunch) const {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return PlanDefault(path);
    }
    if (!S_ISREG(st.st_mode)) {
        return {kOpenAccessDenied, {}};
    }
    // Only the owner execute bit is tested, not who owns the file.
    const bool userMayRun = (st.st_mode & S_IXUSR) != 0;
    if (!mayLaunch && (EndsWithNoCase(path, ".desktop") ||
                       (userMayRun && (IsAppImage(path) || IsScript(path))))) {
        return {kOpenAccessDenied, {}};
    }
    if (EndsWithNoCase(path, ".desktop")) {
        // A launcher is a program in disguise: run it only where the
        // desktop would, and never hand it to a handler that might.
        if (!userMayRun && !InApplicationFolder(path)) {
            return {kOpenAccessDenied, {}};
        }
        const auto entry = ReadEntry(path, true);
        const auto argv = entry ? EntryArgv(*entry) : std::nullopt;
        return argv ? LaunchPlan{kOpenOk, *argv} : LaunchPlan{kOpenNoAssociation, {}};
    }
    // An executable AppImage or script runs directly with no arguments. Any other regular file
    // goes to the default handler.
    if (userMayRun && (IsAppImage(path) || IsScript(path))) {
        return {kOpenOk, {path}};
    }
    return PlanDefault(path);
}

// For example, NOTEPAD.EXE becomes notepad and takes the editor list. A candidate whose entry is
// missing or rejected, or whose program is not found, is skipped for the next one. The default
// LaunchPlan means the name is not in the table or no candidate was available.
LaunchPlan DesktopOpener::PlanWindowsCommand(const std::string& text) const {
    std::string name;
    for (char c : text) {
        name += Lower(c);
    }
    // .exe is stripped only when something precedes it.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
        name.resize(name.size() - 4);
    }
    const auto& table = WindowsCommands();
    const auto it = table.find(name);
    if (it == table.end()) {
        return {};
    }
    for (const Candidate& c : it->second) {
        if (EndsWithNoCase(c.Argv[0], ".desktop")) {
            const std::string file = FindEntryById(c.Argv[0]);
            if (file.empty()) {
                continue;
            }
            const auto entry = ReadEntry(file, true);
            if (const auto argv = entry ? EntryArgv(*entry) : std::nullopt) {
                return {kOpenOk, *argv};
            }
            continue;
        }
        if (std::string program = options_.FindProgram(c.Argv[0]); !program.empty()) {
            std::vector<std::string> argv = c.Argv;
            argv[0] = program;
            return {kOpenOk, argv};
        }
    }
    return {};
}

// The first application folder holding a regular file with that id wins, in the order the folders
// are listed.
std::string DesktopOpener::FindEntryById(const std::string& id) const {
    for (const std::string& folder : options_.ApplicationFolders) {
        const std::string file = folder + "/" + id;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            return file;
        }
    }
    return {};
}

LaunchPlan DesktopOpener::PlanApplication(const std::string& name) const {
    // Entries by id, the first folder shadowing the later ones.
    std::vector<std::pair<std::string, std::string>> entries; // id, file
    std::map<std::string, bool> seen;
    // At most kMaxDesktopEntries .desktop names are taken across all folders. Once that budget is
    // spent, later names are skipped while the reading continues.
    std::size_t budget = limits::kMaxDesktopEntries;
    for (const std::string& folder : options_.ApplicationFolders) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const dirent* e = readdir(dir)) {
            const std::string file = e->d_name;
            if (!EndsWithNoCase(file, ".desktop") || budget == 0) {
                continue;
            }
            --budget;
            // seen keeps the first folder's file for each file name, so an entry in an earlier
            // folder shadows one of the same name in a later folder.
            if (seen.emplace(file, true).second) {
                entries.emplace_back(file.substr(0, file.size() - 8), folder + "/" + file);
            }
        }
        closedir(dir);
    }
    // Sorting by id, then by file, makes the choice independent of the order the directories are
    // read.
    std::sort(entries.begin(), entries.end());
    const std::string wantedId =
        EndsWithNoCase(name, ".desktop") ? name.substr(0, name.size() - 8) : name;
    // The first pass looks for an entry whose id equals the name, ignoring ASCII case. Unlike
    // lookups from the Windows table, NoDisplay entries are excluded here.
    for (const auto& [id, file] : entries) {
        if (EqualsNoCase(id, wantedId)) {
            const auto entry = ReadEntry(file, false);
            if (const auto argv = entry ? EntryArgv(*entry) : std::nullopt) {
                return {kOpenOk, *argv};
            }
        }
    }
    // The second pass looks for an entry whose Exec program's base name equals the name. This way
    // a name finds an entry with a different id that runs a program of that name.
    for (const auto& [id, file] : entries) {
        const auto entry = ReadEntry(file, false);
        if (!entry) {
            continue;
        }
        const auto args = SplitExecLine(entry->Exec);
        if (!args || args->empty() || !EqualsNoCase(BaseName((*args)[0]), name)) {
            continue;
        }
        if (const auto argv = EntryArgv(*entry)) {
            return {kOpenOk, *argv};
        }
    }
    return {};
}

// Reads only the [Desktop Entry] group. Keys in other groups and localized keys such as Name[..]
// are ignored, and a later duplicate key overwrites an earlier one. Hidden=true rejects the entry,
// NoDisplay=true rejects it only when allowNoDisplay is false, and an entry without
// Type=Application and a non-empty Exec is rejected.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text, bool allowNoDisplay) {
    DesktopEntry e;
    bool inMain = false;
    bool application = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = TrimBlanks(text.substr(pos, end - pos));
        // After the last line pos may pass text.size() by one, which ends the loop.
        pos = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inMain || eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        const std::string value = UnescapeValue(TrimBlanks(line.substr(eq + 1)));
        if (key == "Type") {
            application = value == "Application";
        } else if (key == "Exec") {
            e.Exec = value;
        } else if (key == "TryExec") {
            e.TryExec = value;
        } else if (key == "Name") {
            e.Name = value;
        } else if (key == "Terminal") {
            e.Terminal = value == "true";
        } else if (key == "Hidden" && value == "true") {
            return std::nullopt; // the entry is deleted
        } else if (key == "NoDisplay" && value == "true" && !allowNoDisplay) {
            return std::nullopt;
        }
    }
    if (!application || e.Exec.empty()) {
        return std::nullopt;
    }
    return e;
}

// The File field is set for %k in EntryArgv. An entry whose TryExec FindProgram cannot find is
// rejected.
std::optional<DesktopOpener::Entry> DesktopOpener::ReadEntry(const std::string& file,
                                                             bool allowNoDisplay) const {
    std::string text;
    if (!ReadSmallFile(file, text)) {
        return std::nullopt;
    }
    std::optional<Entry> e = ParseDesktopEntry(text, allowNoDisplay);
    if (!e) {
        return std::nullopt;
    }
    e->File = file;
    if (!e->TryExec.empty() && options_.FindProgram(e->TryExec).empty()) {
        return std::nullopt;
    }
    return e;
}

// Turns Exec into argv. Standalone file and URL codes are dropped. Inside an argument %% becomes
// %, %c becomes the entry's Name and %k its file, while any other code vanishes along with its
// letter, so --file=%f becomes --file=. argv[0] is then resolved through FindProgram, and
// Terminal=true puts a terminal and -e in front.
std::optional<std::vector<std::string>> DesktopOpener::EntryArgv(const Entry& e) const {
    const auto args = SplitExecLine(e.Exec);
    if (!args || args->empty()) {
        return std::nullopt;
    }
    std::vector<std::string> argv;
    for (const std::string& a : *args) {
        // Codes for files and URLs stand for nothing here: nothing is passed.
        if (a.size() == 2 && a[0] == '%' &&
            std::string_view("fFuUdDnNvmi").find(a[1]) != std::string_view::npos) {
            continue;
        }
        std::string out;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // A lone % at the end of an argument is copied unchanged.
            if (a[i] != '%' || i + 1 >= a.size()) {
                out += a[i];
                continue;
            }
            const char code = a[++i];
            if (code == '%') {
                out += '%';
            } else if (code == 'c') {
                out += e.Name;
            } else if (code == 'k') {
                out += e.File;
            }
        }
        argv.push_back(std::move(out));
    }
    if (argv.empty()) {
        return std::nullopt;
    }
    argv[0] = options_.FindProgram(argv[0]);
    if (argv[0].empty()) {
        return std::nullopt; // not installed
    }
    if (e.Terminal) {
        std::string terminal = options_.FindProgram("x-terminal-emulator");
        if (terminal.empty()) {
            terminal = options_.FindProgram("xterm");
        }
        if (terminal.empty()) {
            return std::nullopt;
        }
        argv.insert(argv.begin(), {terminal, "-e"});
    }
    return argv;
}

// Both sides are resolved with realpath, so a link counts by where it points. The byte after the
// folder must be a slash, so /usr/share/applications-extra/x does not count as inside
// /usr/share/applications.
bool DesktopOpener::InApplicationFolder(const std::string& file) const {
    const std::string real = RealPath(file);
    if (real.empty()) {
        return false;
    }
    for (const std::string& folder : options_.ApplicationFolders) {
        const std::string realFolder = RealPath(folder);
        if (!realFolder.empty() && real.size() > realFolder.size() &&
            real.compare(0, realFolder.size(), realFolder) == 0 && real[realFolder.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace zuzu::platform
