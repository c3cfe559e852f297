/*
 * Tests how serial devices get lasting COM numbers, and how the registry view and the sorted name
 * list present them. The fixture redirects the device search and the configuration folder into a
 * temporary directory, where tests create device files and map lines. Reading the map also changes
 * it: newly found devices are given numbers and appended to the file. Many tests therefore compare
 * both the returned entries and the text on disk. The device roots are state shared by the whole
 * process, so the fixture replaces them again when it is destroyed.
 */
#include "Registry.h"
#include "SerialPortMap.h"
#include "Tcomsocket.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing map and an empty one look alike
// here.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // code under test reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the entries in the form of map lines and in the order given, so they can be compared with
// the expected file text.
std::string Entries(const std::vector<TSerialPortEntry>& entries) {
    std::string text;
    for (const TSerialPortEntry& entry : entries)
        text += "COM" + std::to_string(entry.Number) + "=" + entry.Path + "\n";
    return text;
}

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

// A made-up machine: device files under dev/, UART types under sys/, the map under config/.
class PortMapTest : public ::testing::Test {
protected:
    // Declared first because the members below are initialised from it; they are also destroyed
    // before it.
    TTempDir dir;
    std::string dev = dir.File("dev");
    std::string config = dir.File("config");
    std::string mapFile = config + "/orbiton/serial-ports";
    // Held by pointer so that a test can drop this setting and put another in its place.
    std::unique_ptr<TScopedEnv> env = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", config);

    PortMapTest() {
        fs::create_directories(dev);
        SetSerialDeviceRoots(dev, dir.File("sys"));
    }
    // Runs before the members are destroyed, so the search no longer points into dir by the time
    // dir goes.
    ~PortMapTest() override { SetSerialDeviceRoots("", ""); }

    // An empty regular file stands in for a device node, since the search goes by name.
    std::string Device(const std::string& name) {
        WriteText(dev + "/" + name, "");
        return dev + "/" + name;
    }
    std::string ById(const std::string& name, const std::string& target) {
        fs::create_directories(dev + "/serial/by-id");
        // The target is relative to the link's own folder: two levels up from serial/by-id is dev.
        // The returned path is the link, not the device it leads to.
        fs::create_symlink("../../" + target, dev + "/serial/by-id/" + name);
        return dev + "/serial/by-id/" + name;
    }
    // A null type creates the device without a type file. In the tests, type 0 and a missing type
    // both keep a port out of the map, while 1 and 4 let it in.
    std::string Uart(const std::string& name, const char* type) {
        if (type)
            WriteText(dir.File("sys/class/tty/" + name + "/type"), std::string(type) + "\n");
        return Device(name);
    }
};

} // namespace

TEST_F(PortMapTest, FoundDevicesAreNumberedOnceAndKept) {
    // The last line has no line end on purpose: the appended text must begin with one, or COM4
    // would run into the path of COM2. The blanks after usb-pinned are not part of the path.
    const std::string pinned = "# my cameras\n"
                               "COM3 = /dev/serial/by-id/usb-pinned  \n"
                               "\n"
                               "COM1=" +
                               dev + "/ttyUSB0\n" + "not a port line\n" + "COM2=" + dir.File("unplugged");
    WriteText(mapFile, pinned);
    Device("ttyUSB0");
    ById("usb-FTDI_A", "ttyUSB0"); // the device pinned as COM1 under another path
    Device("ttyACM0");
    const std::string other = ById("usb-Other", "ttyACM0"); // ttyACM0 itself is not listed again
    const std::string usb1 = Device("ttyUSB1");
    const std::string s0 = Uart("ttyS0", "4");
    const std::string s1 = Uart("ttyS1", "4");
    const std::string s4 = Uart("ttyS4", "4"); // takes COM5, its own number
    Uart("ttyS2", "0");                        // no UART behind it
    Uart("ttyS3", nullptr);
    const std::string rfcomm = Device("rfcomm0");
    const std::string ama = Device("ttyAMA0");
    // These three must not appear in the map: the names do not match a serial port pattern, and
    // ttyUSBx lacks the number.
    Device("tty0");
    Device("ttyUSBx");
    Device("console");

    // New lines come in path order, but on-board ports choose first. ttyS4 gets COM5, while ttyS0
    // and ttyS1 find COM1 and COM2 taken and queue with the rest for the lowest free numbers: 4,
    // then 6 to 10.
    const std::string added = "\nCOM4=" + rfcomm + "\nCOM6=" + other + "\nCOM7=" + ama + "\nCOM8=" + s0 +
                              "\nCOM9=" + s1 + "\nCOM5=" + s4 + "\nCOM10=" + usb1 + "\n";
    // This call does the appending, so it has to come before the file is read back.
    const std::vector<TSerialPortEntry> entries = ReadSerialPortMap();
    EXPECT_EQ(ReadText(mapFile), pinned + added);
    EXPECT_EQ(Entries(entries), "COM3=/dev/serial/by-id/usb-pinned\nCOM1=" + dev +
                                    "/ttyUSB0\nCOM2=" + dir.File("unplugged") + added);

    // Nothing new: the file stays as it is.
    EXPECT_EQ(Entries(ReadSerialPortMap()), Entries(entries));
    EXPECT_EQ(ReadText(mapFile), pinned + added);

    // A device that goes keeps its number; a new one does not take it.
    fs::remove(usb1);
    // COM10 still belongs to the removed ttyUSB1, so the new device gets COM11.
    const std::string usb2 = Device("ttyUSB2");
    ReadSerialPortMap();
    EXPECT_EQ(ReadText(mapFile), pinned + added + "COM11=" + usb2 + "\n");
    Device("ttyUSB1");
    AnsiString path;
    // The device is back under its old path and finds its old number, without a new line in the
    // file.
    ASSERT_TRUE(FindSerialPortDevice(10, path));
    EXPECT_EQ(path, usb1);
    EXPECT_EQ(ReadText(mapFile), pinned + added + "COM11=" + usb2 + "\n");
}

TEST_F(PortMapTest, AnOnBoardUartTakesItsOwnNumberBeforeOthers) {
    const std::string usb = Device("ttyUSB0");
    const std::string s0 = Uart("ttyS0", "1");
    const std::string s2 = Uart("ttyS2", "1");
    // ttyS0 claims COM1 and ttyS2 claims COM3, leaving COM2 as the lowest free number for the USB
    // device.
    ReadSerialPortMap();
    EXPECT_EQ(ReadText(mapFile), "COM1=" + s0 + "\nCOM3=" + s2 + "\nCOM2=" + usb + "\n");
}

TEST_F(PortMapTest, MapLinesAreReadAsWritten) {
    // Accepted lines may have a lower-case prefix, a carriage return and blanks around the name or
    // path; blanks inside a path stay. Dropped are number 0, numbers too large for an int, paths
    // that do not start with a slash, comments and other prefixes. When a number occurs twice, the
    // first line wins, so /second is missing.
    WriteText(mapFile, "com4=/x\r\n"
                       " COM5 =  /y \n"
                       "COM0=/zero\n"
                       "COM6=relative\n"
                       "COM7\n"
                       "COM8=\n"
                       "#COM9=/comment\n"
                       "COM4=/second\n"
                       "COMx=/letters\n"
                       "COM99999999999=/huge\n"
                       "LPT1=/printer\n"
                       "COM10=/path with blanks\n");
    EXPECT_EQ(Entries(ReadSerialPortMap()), "COM4=/x\nCOM5=/y\nCOM10=/path with blanks\n");
}

TEST_F(PortMapTest, MapIsReadOnEachUse) {
    AnsiString path;
    EXPECT_FALSE(FindSerialPortDevice(20, path));
    EXPECT_FALSE(fs::exists(mapFile)) << "nothing found, nothing written";
    WriteText(mapFile, "COM20=/dev/pinned\n");
    // The map written since the last call is seen at once, and the lookup succeeds although the
    // fixture made no such device.
    ASSERT_TRUE(FindSerialPortDevice(20, path));
    EXPECT_EQ(path, "/dev/pinned");
}

TEST_F(PortMapTest, AMissingConfigFolderIsMade) {
    env.reset();
    // The trailing slash must not disturb the path built from it.
    TScopedEnv fresh("XDG_CONFIG_HOME", dir.File("new/config/"));
    const std::string usb = Device("ttyUSB0");
    ReadSerialPortMap();
    EXPECT_EQ(ReadText(dir.File("new/config/orbiton/serial-ports")), "COM1=" + usb + "\n");
    struct stat info {};
    ASSERT_EQ(stat(dir.File("new/config/orbiton").c_str(), &info), 0);
    // The new folder is open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PortMapTest, AnUnwritableMapKeepsTheNumbersForTheRun) {
    WriteText(dir.File("afile"), "");
    env.reset();
    // No folder can be made below a plain file, not even by root.
    TScopedEnv blocked("XDG_CONFIG_HOME", dir.File("afile/config"));
    const std::string usb0 = Device("ttyUSB0");
    const std::string usb1 = Device("ttyUSB1");
    // The numbers cannot be stored in a file here, so the next read has to take them from memory.
    EXPECT_EQ(Entries(ReadSerialPortMap()), "COM1=" + usb0 + "\nCOM2=" + usb1 + "\n");
    fs::remove(usb0);
    const std::string usb2 = Device("ttyUSB2");
    // ttyUSB0 is gone but keeps COM1, so ttyUSB2 gets COM3 and not the number that looks free.
    EXPECT_EQ(Entries(ReadSerialPortMap()), "COM1=" + usb0 + "\nCOM2=" + usb1 + "\nCOM3=" + usb2 + "\n");

    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Hardware\\DeviceMap\\SerialComm"));
    TStringList names;
    registry.GetValueNames(&names);
    // The registry view leaves out the removed ttyUSB0, although the map still lists it.
    EXPECT_EQ(Lines(names), (std::vector<std::string>{usb1, usb2}));
}

TEST_F(PortMapTest, RegistryViewListsPresentDevices) {
    const std::string a = Device("camera-a");
    const std::string b = Device("camera-b");
    // The numbers are out of order and one device is missing: the registry view must keep the
    // order of the map and skip COM4.
    WriteText(mapFile, "COM10=" + a + "\nCOM2=" + b + "\nCOM4=" + dir.File("gone") + "\n");

    TRegistry registry;
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Hardware\\DeviceMap\\SerialComm"))
        << "not under HKEY_CURRENT_USER";
    registry.RootKey = HKEY_LOCAL_MACHINE;
    // A parent key, another key, an empty name and a longer name are all refused, so the key has
    // to match as a whole.
    for (const char* key :
         {"\\Hardware\\DeviceMap", "\\Software\\Orbiton", "", "\\Hardware\\DeviceMap\\SerialComm2"})
        EXPECT_FALSE(registry.OpenKeyReadOnly(key)) << key;
    // None of the attempts above opened a key, so there is nothing to read from.
    EXPECT_THROW(registry.ReadString(a), ERegistryException);

    // Case and the leading backslash do not matter.
    ASSERT_TRUE(registry.OpenKeyReadOnly("hardware\\devicemap\\serialcomm"));
    TStringList names;
    // Shows that GetValueNames replaces the content of the list instead of adding to it.
    names.Add("left over");
    registry.GetValueNames(&names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{a, b}));
    // Value names are device paths and the data are port names, the reverse of a lookup by COM
    // number.
    EXPECT_EQ(registry.ReadString(a), "COM10");
    EXPECT_EQ(registry.ReadString(b), "COM2");
    EXPECT_THROW(registry.ReadString(dir.File("gone")), ERegistryException);
    try {
        registry.ReadString("missing");
        FAIL();
    } catch (const Exception& error) {
        EXPECT_NE(error.Message.find("missing"), std::string::npos);
    }
    registry.CloseKey();
    // With no key open, listing gives an empty list, while reading a value throws.
    registry.GetValueNames(&names);
    EXPECT_EQ(names.Count(), 0);
    EXPECT_THROW(registry.ReadString(a), ERegistryException);
}

TEST_F(PortMapTest, PortNamesComeSortedByNumber) {
    const std::string one = Device("one");
    const std::string two = Device("two");
    const std::string ten = Device("ten");
    // Sorted as text, COM10 would come before COM2.
    WriteText(mapFile, "COM10=" + ten + "\nCOM2=" + two + "\nCOM1=" + one + "\n");
    TStringList names;
    names.Add("stale");
    GetComPortNames(&names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"COM1", "COM2", "COM10"}));

    // A device removed since the last look drops out.
    fs::remove(two);
    GetComPortNames(&names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"COM1", "COM10"}));
}

TEST_F(PortMapTest, NoPortsGiveAnEmptyList) {
    TStringList names;
    names.Add("stale");
    GetComPortNames(&names);
    EXPECT_EQ(names.Count(), 0);
    // A null list has to be accepted without a crash.
    GetComPortNames(nullptr);
}

TEST(CompareComPortNumbers, SortsByTheNumberAfterThePrefix) {
    TStringList list;
    // Names without a readable number count as 0, the prefix itself is not checked, and $10 is
    // read as 16. The two extreme values would overflow a comparison that simply subtracted one
    // number from the other.
    for (const char* name : {"COM10", "COM2", "COM1", "COM", "XYZ3", "COM2", "COMx", "COM2147483647",
                             "COM-2147483648", "COM$10"})
        list.Add(name);
    list.CustomSort(CompareComPortNumbers);
    std::vector<std::string> got = Lines(list);
    // Equal numbers keep no defined order; compare them as a group.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], "COM-2147483648");
    // Covers positions 1 and 2 only, the two names that count as 0.
    EXPECT_EQ((std::multiset<std::string>(got.begin() + 1, got.begin() + 3)),
              (std::multiset<std::string>{"COM", "COMx"}));
    EXPECT_EQ(got[3], "COM1");
    EXPECT_EQ(got[4], "COM2");
    EXPECT_EQ(got[5], "COM2");
    EXPECT_EQ(got[6], "XYZ3");
    EXPECT_EQ(got[7], "COM10");
    EXPECT_EQ(got[8], "COM$10");
    EXPECT_EQ(got[9], "COM2147483647");
}

TEST_F(PortMapTest, AMapThatIsNoFileIsLeftAlone) {
    fs::create_directories(config + "/orbiton");
    // Opening a pipe normally waits for the other end, so a plain open of the map would hang the
    // test.
    ASSERT_EQ(mkfifo(mapFile.c_str(), 0600), 0);
    const std::string usb = Device("ttyUSB0");
    // Neither reading nor appending may wait for a writer or reader of the pipe.
    EXPECT_EQ(Entries(ReadSerialPortMap()), "COM1=" + usb + "\n");
    // The pipe must not be replaced by a regular file; the number given above is kept without
    // being saved.
    EXPECT_TRUE(fs::is_fifo(mapFile));
}
