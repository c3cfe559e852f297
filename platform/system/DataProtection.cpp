#include "DataProtection.h"

#include "SecureMemory.h"
#include "SerialPortMap.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex keyLock;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key lives in the same per-user folder as the serial port map.
AnsiString KeyFolder() {
    return ExtractFilePath(SerialPortMapFile());
}

bool MakeFolders(const AnsiString& dir) {
    for (std::size_t slash = dir.find('/', 1); slash != AnsiString::npos; slash = dir.find('/', slash + 1)) {
        const AnsiString part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadExactly(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExactly(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// A key file is a regular file of exactly the key's size; anything else is no key.
// missing tells a file that is not there from one that is no key.
bool ReadKey(const AnsiString& path, unsigned char* key, bool& missing) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char extra = 0;
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_size == static_cast<off_t>(crypto_secretbox_KEYBYTES) &&
                    ReadExactly(fd, key, crypto_secretbox_KEYBYTES) && read(fd, &extra, 1) == 0;
    close(fd);
    if (!ok)
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
    return ok;
}

// A new key is written in full to a file of its own and then linked under the key's name,
// which fails when the name exists: of two processes that race, the second reads the key
// of the first, and no one ever sees a half-written key.
bool CreateKey(const AnsiString& path) {
    AnsiString temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    randombytes_buf(key, sizeof key);
    const bool written = fchmod(fd, 0600) == 0 && WriteExactly(fd, key, sizeof key) && fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    const bool closed = close(fd) == 0;
    const bool linked = written && closed && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
    return linked;
}

bool GetKey(unsigned char* key, bool create) {
    const AnsiString folder = KeyFolder();
    if (folder.empty())
        return false;
    const AnsiString path = folder + "data-protection.key";
    bool missing = false;
    if (ReadKey(path, key, missing))
        return true;
    if (!create || !missing)
        return false;
    return MakeFolders(folder) && CreateKey(path) && ReadKey(path, key, missing);
}

} // namespace

bool ProtectData(const AnsiString& plain, AnsiString& sealed) {
    if (!SodiumReady())
        return false;
    std::lock_guard<std::mutex> guard(keyLock);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!GetKey(key, true))
        return false;
    AnsiString result(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    const int rc =
        crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return false;
    sealed.swap(result);
    return true;
}

bool UnprotectData(const AnsiString& sealed, AnsiString& plain) {
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < overhead || !SodiumReady())
        return false;
    std::lock_guard<std::mutex> guard(keyLock);
    // Without a key nothing can have been sealed for this user, so none is made here.
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!GetKey(key, false))
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    AnsiString result(sealed.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(result.data()),
                                              in + crypto_secretbox_NONCEBYTES,
                                              sealed.size() - crypto_secretbox_NONCEBYTES, in, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        SecureWipe(result);
        return false;
    }
    // The caller's old text is wiped before its buffer is let go.
    SecureWipe(plain);
    plain.swap(result);
    return true;
}

bool HasProtectedForm(const AnsiString& data) {
    return data.size() > crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
}
