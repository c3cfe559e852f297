/*
 * Joins the lines of the map file with the serial devices present on the machine and gives each
 * unmapped device a port number. ReadSerialPortMap makes the whole pass under mapLock: it parses
 * the file, adds numbers remembered from failed writes, scans the device folders, hands out
 * numbers, then appends the new lines or remembers them. Looking up a single port runs the same
 * pass, so it can write the file too. The device roots and remembered numbers are touched only
 * with mapLock held.
 */
#include "SerialPortMap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Held for the whole pass, file access included, so that two threads cannot give one number to two
// devices.
std::mutex mapLock;
AnsiString devRootPath = "/dev";
AnsiString sysRootPath = "/sys";
// Numbers given to devices while the map file could not be written, by map file path.
std::map<AnsiString, std::vector<TSerialPortEntry>> unsavedEntries;

AnsiString Trim(const AnsiString& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == AnsiString::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "COMn" in any letter case, n a decimal number from 1 up; 0 for anything else.
int PortNumberOf(const AnsiString& name) {
    if (name.size() < 4 || (name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'm')
        return 0;
    long long number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
        // Tested after every digit, so the product never outgrows long long, however long the name
        // is. Leading zeros pass: "COM007" gives 7.
        if (number > INT_MAX)
            return 0;
    }
    return static_cast<int>(number);
}

bool ReadWholeFile(const AnsiString& path, AnsiString& text, int& error) {
    text.clear();
    // Non-blocking, so that a map that is a pipe or a device cannot stall the program.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    // A folder or pipe can open without error; the EINVAL given here is not ENOENT, so the caller
    // will not append to such a map.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = EINVAL;
        close(fd);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

std::vector<TSerialPortEntry> ParseMap(const AnsiString& text) {
    std::vector<TSerialPortEntry> entries;
    std::set<int> seen;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == AnsiString::npos)
            end = text.size();
        const AnsiString line = Trim(text.substr(start, end - start));
        start = end + 1;
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == AnsiString::npos)
            continue;
        // Splits at the first '=', so a path may contain one: "com3 = /dev/ttyUSB0" gives 3 and
        // "/dev/ttyUSB0".
        const int number = PortNumberOf(Trim(line.substr(0, equals)));
        const AnsiString path = Trim(line.substr(equals + 1));
        // The insert comes last, so a line refused for its path does not use up its number for a
        // later line.
        if (number == 0 || path.empty() || path[0] != '/' || !seen.insert(number).second)
            continue;
        entries.push_back({number, path});
    }
    return entries;
}

// Follows symbolic links, so that a by-id link and the node behind it compare equal; empty when
// the path does not resolve, as with an unplugged device.
AnsiString CanonicalPath(const AnsiString& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    AnsiString result = resolved;
    std::free(resolved);
    return result;
}

std::vector<AnsiString> ListDirectory(const AnsiString& dir) {
    std::vector<AnsiString> names;
    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return names;
    while (const dirent* entry = readdir(handle)) {
        const AnsiString name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(handle);
    return names;
}

// The number after prefix when name is prefix followed by digits only, else -1.
long long DeviceIndex(const AnsiString& name, const char* prefix) {
    const AnsiString head = prefix;
    // One to nine digits must follow the prefix, which keeps index below 10^9: with "ttyS",
    // "ttyS4" gives 4, while "ttyS" and "ttyS4a" give -1.
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0 ||
        name.size() > head.size() + 9)
        return -1;
    long long index = 0;
    for (std::size_t i = head.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        index = index * 10 + (name[i] - '0');
    }
    return index;
}

// ttyS exists for every possible UART; only those with a UART type behind them are real.
bool HasRealUart(const AnsiString& sysRoot, const AnsiString& name) {
    AnsiString type;
    int error = 0;
    if (!ReadWholeFile(sysRoot + "/class/tty/" + name + "/type", type, error))
        return false;
    return StrToIntDef(Trim(type), 0) != 0;
}

// "ttyUSB2" before "ttyUSB10": text first, then the trailing number.
bool NaturalLess(const AnsiString& a, const AnsiString& b) {
    auto split = [](const AnsiString& s) {
        std::size_t digits = s.size();
        // Takes nine trailing digits at most, so atoll cannot overflow. "/dev/ttyUSB10" splits
        // into "/dev/ttyUSB" and 10; a name without digits gets -1 and sorts ahead of the same
        // text with a number.
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9' && s.size() - digits < 9)
            --digits;
        const long long n = digits < s.size() ? std::atoll(s.c_str() + digits) : -1;
        return std::make_pair(s.substr(0, digits), n);
    };
    return split(a) < split(b);
}

struct TFoundDevice {
    AnsiString Path;
    int PreferredNumber; // 0: none
};

// Notes the node behind each by-id link, so that the scan of devRoot can leave those nodes out.
// The link is the better name to save, as it stays with a USB device that comes back under another
// ttyUSB number.
std::vector<TFoundDevice> FindDevices(const AnsiString& devRoot, const AnsiString& sysRoot) {
    std::vector<TFoundDevice> found;
    std::set<AnsiString> reachedById;
    const AnsiString byId = devRoot + "/serial/by-id";
    for (const AnsiString& name : ListDirectory(byId)) {
        const AnsiString path = byId + "/" + name;
        const AnsiString target = CanonicalPath(path);
        if (target.empty())
            continue;
        reachedById.insert(target);
        found.push_back({path, 0});
    }
    static const char* const prefixes[] = {"ttyACM", "ttyUSB", "ttyAMA", "rfcomm", "ttyS"};
    for (const AnsiString& name : ListDirectory(devRoot)) {
        for (const char* prefix : prefixes) {
            const long long index = DeviceIndex(name, prefix);
            if (index < 0)
                continue;
            const bool uart = AnsiString(prefix) == "ttyS";
            if (uart && !HasRealUart(sysRoot, name))
                break;
            const AnsiString path = devRoot + "/" + name;
            if (reachedById.count(CanonicalPath(path)) == 0)
                found.push_back({path, uart && index < INT_MAX ? static_cast<int>(index + 1) : 0});
            break;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const TFoundDevice& a, const TFoundDevice& b) { return NaturalLess(a.Path, b.Path); });
    return found;
}

bool MakeDirectories(const AnsiString& dir) {
    // Creates one level a round: "/home/u/.config" tries "/home", "/home/u" and, once find gives
    // npos, the whole path.
    for (std::size_t slash = 1; slash != AnsiString::npos;) {
        slash = dir.find('/', slash + 1);
        const AnsiString part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also the answer when a plain file has the name, so the result rests on this last
    // check.
    struct stat info {};
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool AppendToFile(const AnsiString& path, const AnsiString& text) {
    const auto slash = path.rfind('/');
    if (slash == AnsiString::npos || slash == 0 || !MakeDirectories(path.substr(0, slash)))
        return false;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    const bool closed = close(fd) == 0;
    return done == text.size() && closed;
}

AnsiString HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

} // namespace

AnsiString SerialPortMapFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory rules allow only an absolute path here.
    AnsiString base = config && config[0] == '/' ? AnsiString(config) : AnsiString();
    if (base.empty()) {
        const AnsiString home = HomeFolder();
        if (home.empty())
            return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/orbiton/serial-ports";
}

// Numbers are settled in order of claim: lines of the file, remembered numbers, preferred UART
// numbers, then the lowest free ones. Each stage adds to taken, so no number is given out twice.
std::vector<TSerialPortEntry> ReadSerialPortMap() {
    std::lock_guard<std::mutex> guard(mapLock);
    const AnsiString file = SerialPortMapFile();
    AnsiString text;
    int error = ENOENT;
    bool readable = !file.empty() && ReadWholeFile(file, text, error);
    // A map that exists but cannot be read must not be appended to blindly.
    const bool writable = !file.empty() && (readable || error == ENOENT);
    // A read that failed midway may have left part of the file here.
    if (!readable)
        text.clear();

    std::vector<TSerialPortEntry> entries = ParseMap(text);
    std::set<int> taken;
    std::set<AnsiString> mappedPaths;
    for (const TSerialPortEntry& entry : entries) {
        taken.insert(entry.Number);
        // Both the path as written and the node it leads to are noted, so "COM5=/dev/ttyUSB0" also
        // covers a by-id link to that node, and the other way round.
        mappedPaths.insert(entry.Path);
        const AnsiString canonical = CanonicalPath(entry.Path);
        if (!canonical.empty())
            mappedPaths.insert(canonical);
    }

    std::vector<TSerialPortEntry>& unsaved = unsavedEntries[file];
    std::vector<TSerialPortEntry> toSave;
    for (const TSerialPortEntry& entry : unsaved) {
        // The file wins over a remembered number. If only the number clashes, the device stays
        // unmapped and, when present, gets a new one below.
        if (taken.count(entry.Number) || mappedPaths.count(entry.Path))
            continue;
        taken.insert(entry.Number);
        mappedPaths.insert(entry.Path);
        const AnsiString canonical = CanonicalPath(entry.Path);
        if (!canonical.empty())
            mappedPaths.insert(canonical);
        entries.push_back(entry);
        toSave.push_back(entry);
    }

    std::vector<TFoundDevice> fresh;
    for (const TFoundDevice& device : FindDevices(devRootPath, sysRootPath)) {
        if (mappedPaths.count(device.Path) == 0 && mappedPaths.count(CanonicalPath(device.Path)) == 0)
            fresh.push_back(device);
    }
    // Runs parallel to fresh, with Number 0 for a device still waiting, so the two rounds of
    // numbering leave the order of the devices as it was.
    std::vector<TSerialPortEntry> added(fresh.size(), TSerialPortEntry{0, {}});
    // On-board UARTs claim their own numbers before the others take the lowest free ones.
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const int preferred = fresh[i].PreferredNumber;
        if (preferred > 0 && taken.insert(preferred).second)
            added[i] = {preferred, fresh[i].Path};
    }
    int next = 1;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (added[i].Number != 0)
            continue;
        // next never goes back, as all numbers below it are taken: with 1 and 3 in use, two
        // devices get 2 and 4.
        while (next < INT_MAX && taken.count(next))
            ++next;
        if (taken.count(next))
            break;
        taken.insert(next);
        added[i] = {next, fresh[i].Path};
    }
    for (const TSerialPortEntry& entry : added) {
        if (entry.Number != 0) {
            entries.push_back(entry);
            toSave.push_back(entry);
        }
    }

    if (toSave.empty())
        return entries;
    // A last line without its newline gets one first, or the new entry would run into it.
    AnsiString lines = !text.empty() && text.back() != '\n' ? "\n" : "";
    for (const TSerialPortEntry& entry : toSave)
        lines += "COM" + IntToStr(entry.Number) + "=" + entry.Path + "\n";
    // toSave also holds the entries still unsaved from earlier calls, so a success settles them
    // all and a failure keeps them all for the next try.
    if (writable && AppendToFile(file, lines))
        unsaved.clear();
    else
        unsaved = toSave;
    return entries;
}

// A device plugged in since the last call is numbered by this pass; path stays untouched when the
// result is false.
bool FindSerialPortDevice(int number, AnsiString& path) {
    for (const TSerialPortEntry& entry : ReadSerialPortMap()) {
        if (entry.Number == number) {
            path = entry.Path;
            return true;
        }
    }
    return false;
}

void SetSerialDeviceRoots(const AnsiString& devRoot, const AnsiString& sysRoot) {
    std::lock_guard<std::mutex> guard(mapLock);
    devRootPath = devRoot.empty() ? AnsiString("/dev") : devRoot;
    sysRootPath = sysRoot.empty() ? AnsiString("/sys") : sysRoot;
}
