// The INI file over any file content, read as the settings read it, then rewritten as the
// settings rewrite it: the section erased, values written, the file updated in a folder of
// its own and read again. The reads agree with each other and with their defaults, what was
// written reads back the same from memory and from the new file, the other sections come
// through unchanged, and no temporary file is left beside it. FuzzIniBytes checks the same
// without the disk, many times faster.
#include "FuzzIni.h"
#include "IniFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

struct TFolder {
    TFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbiton-fuzz-ini.XXXXXX").string();
        // mkdtemp puts the real name over the six X's in place, so pattern has to be writable and
        // names the folder only after the call.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Path = pattern;
        File = (Path / "orbiton.ini").string();
    }
    ~TFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    std::filesystem::path Path;
    std::string File;
};

std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFolder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(folder.File, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out)
            std::abort();
    }
    IniFuzz::TRoundTrip trip;
    {
        TIniFile ini(folder.File);
        trip = IniFuzz::ReadAndRewrite(ini, input, IniFuzz::FileDepth);
        ini.UpdateFile();
        if (FilesIn(folder.Path) != 1)
            std::abort();
    }
    TIniFile again(folder.File);
    IniFuzz::CheckReadAgain(again, trip);
    return 0;
}
