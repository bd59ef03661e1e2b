/*
 * Checks the serial line from port name to bytes on the wire. The first tests cover pure steps:
 * mapping a name to a device path and turning speed, parity, stop bits and byte size into termios
 * flags. The RS232 tests then open the slave side of a pseudo-terminal and look at the master side
 * for the bytes that arrive and the settings in force, with pauses recorded rather than slept. The
 * last test lists ports from a made-up sysfs tree in a temporary folder.
 */
#include "stimulus/rs232.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "stimulus/serial_port_list.h"
#include "stimulus/serial_speed.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts the pauses instead of sleeping.
struct PauseLog {
  // The returned function keeps a pointer to this log, so the log must outlive the port; the tests
  // declare it before the RS232 object for that reason.
  RS232::Sleeper Sleeper() {
    return [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
  }
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace

// GoogleTest uses this to print speeds when a comparison fails. It stands outside the unnamed
// namespace because argument-dependent lookup searches the namespace of LineSpeeds.
std::ostream& operator<<(std::ostream& out, const LineSpeeds& speeds) {
  return out << "in " << speeds.input << " out " << speeds.output;
}

// COM numbers count from 1 and ttyS numbers from 0, so COM3 becomes ttyS2. The prefix matches in
// either case, and leading zeros do not count. Text that is not "com" plus digits alone passes
// through as a path.
TEST(SerialDevicePath, ComNamesMapToTtySAndOthersStayUnchanged) {
  struct Case { const char* name; const char* in; const char* out; };
  const Case cases[] = {
      {"default setting", "com1", "/dev/ttyS0"},
      {"upper case as Windows lists it", "COM3", "/dev/ttyS2"},
      {"two digits", "Com10", "/dev/ttyS9"},
      {"leading zero", "com01", "/dev/ttyS0"},
      {"device path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"com without number is a name", "com", "com"},
      {"com with letters is a name", "comx", "comx"},
      {"com with trailing colon is a name", "COM1:", "COM1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = SerialDevicePath(c.in);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->string(), c.out);
  }
  EXPECT_FALSE(SerialDevicePath("").has_value());
  // Zero has no ttyS number below it and the next value is too large for a port number; both are
  // refused instead of being passed on as device names.
  EXPECT_FALSE(SerialDevicePath("com0").has_value());
  EXPECT_FALSE(SerialDevicePath("com99999999999").has_value());
}

TEST(ControlBoxLine, SettingsMapToTermiosFlags) {
  struct Case {
    const char* name;
    // Parity runs 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop bits are codes, not counts: 1 is
    // one, 2 is one and a half, 3 is two. Termios has the single flag CSTOPB for both longer
    // forms.
    int parity, stop_bits, byte_size;
    tcflag_t size;
    tcflag_t parity_flags;  // of PARENB | PARODD | CMSPAR
    bool two_stop_flag;
  };
  const Case cases[] = {
      {"8N1", 0, 1, 8, CS8, 0, false},
      {"7O1", 1, 1, 7, CS7, PARENB | PARODD, false},
      {"6E2", 2, 3, 6, CS6, PARENB, true},
      {"8 mark 1", 3, 1, 8, CS8, PARENB | PARODD | CMSPAR, false},
      {"8 space 2", 4, 3, 8, CS8, PARENB | CMSPAR, true},
      {"5 data one and a half stop", 0, 2, 5, CS5, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The structure starts with the opposite of what is wanted, so the checks below prove that old
    // flags are cleared and not merely that new ones are added.
    termios tio{};
    tio.c_lflag = ICANON | ECHO | ISIG;  // a cooked line as a port may come
    tio.c_oflag = OPOST | ONLCR;
    tio.c_iflag = ICRNL | IXON | IXOFF | INPCK;
    tio.c_cflag = CRTSCTS | CS8 | PARENB | CSTOPB | CIBAUD;  // a separate input speed
    // Starts as true so that the false expected below must have been written by the call.
    bool custom = true;
    ASSERT_TRUE(ConfigureControlBoxLine(tio, 9600, c.parity, c.stop_bits, c.byte_size, custom));
    EXPECT_FALSE(custom);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_flags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_flag);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CIBAUD, 0u);  // the input follows the output speed
  }
}

// A speed without a termios constant gets B38400 as a placeholder code and custom set to true,
// which tells the caller to set the real number separately. 14400 therefore reads back as B38400
// here.
TEST(ControlBoxLine, SpeedsWithoutConstantAreSetByNumber) {
  struct Case { int baud; bool custom; speed_t code; };
  const Case cases[] = {{110, false, B110},     {9600, false, B9600},   {115200, false, B115200},
                        {14400, true, B38400},  {56000, true, B38400},  {128000, true, B38400},
                        {256000, true, B38400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    termios tio{};
    bool custom = !c.custom;
    ASSERT_TRUE(ConfigureControlBoxLine(tio, c.baud, 0, 1, 8, custom));
    EXPECT_EQ(custom, c.custom);
    EXPECT_EQ(::cfgetospeed(&tio), c.code);
  }
}

// One and a half stop bits go only with 5 data bits, and two stop bits do not go with 5, so some
// pairs fail although each value is valid alone. A refusal must come before the first change to
// the structure.
TEST(ControlBoxLine, ImpossibleSettingsAreRefusedAndLeaveTheLineAlone) {
  struct Case { const char* name; int baud, parity, stop_bits, byte_size; };
  const Case cases[] = {
      {"zero speed", 0, 0, 1, 8},          {"negative speed", -9600, 0, 1, 8},
      {"parity 5", 9600, 5, 1, 8},         {"parity -1", 9600, -1, 1, 8},
      {"stop bits 0", 9600, 0, 0, 8},      {"stop bits 4", 9600, 0, 4, 8},
      {"byte size 4", 9600, 0, 1, 4},      {"byte size 9", 9600, 0, 1, 9},
      {"1.5 stop with 8 data", 9600, 0, 2, 8}, {"2 stop with 5 data", 9600, 0, 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    termios tio{};
    tio.c_cflag = CS7 | PARENB;
    tio.c_lflag = ICANON;
    bool custom = false;
    EXPECT_FALSE(ConfigureControlBoxLine(tio, c.baud, c.parity, c.stop_bits, c.byte_size, custom));
    EXPECT_EQ(tio.c_cflag, static_cast<tcflag_t>(CS7 | PARENB));
    EXPECT_EQ(tio.c_lflag, static_cast<tcflag_t>(ICANON));
  }
}

TEST(RS232, RefusesWhatIsNotATerminal) {
  CTempDir dir;
  std::ofstream(dir / "plain.txt") << "x";
  struct Case { const char* name; std::string port; const char* error_start; };
  // The folder case checks just the common prefix, while the others also pin the step that failed;
  // the 2 in the first text is ENOENT.
  const Case cases[] = {
      {"missing device", (dir / "ttyNone").string(), "RS232::open()   open() failed: (2) "},
      {"regular file", (dir / "plain.txt").string(), "RS232::open()   not a character device"},
      {"folder", dir.path().string(), "RS232::open()   "},
      {"character device that is no terminal", "/dev/null", "RS232::open()   tcgetattr() failed"},
      {"empty name", "", "RS232::open()   invalid port name"},
      {"com0", "com0", "RS232::open()   invalid port name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PauseLog log;
    RS232 port(log.Sleeper());
    EXPECT_FALSE(port.open(c.port, 9600, 0, 1, 8));
    EXPECT_FALSE(port.is_open());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(port.last_error().rfind(c.error_start, 0), 0u) << port.last_error();
    EXPECT_EQ(port.last_error().back(), '\n');
    EXPECT_LE(port.last_error().size(), 255u);
    const std::uint8_t byte = 0xAA;
    // Output without an open line returns -1 and must not pause, since no frame went out.
    EXPECT_EQ(port.output(&byte, 1), -1);
    EXPECT_TRUE(log.pauses.empty());
  }
}

TEST(RS232, EveryByteReachesTheFarEndUnchangedFollowedByAPause) {
  CPseudoTerminal pty;
  PauseLog log;
  RS232 port(log.Sleeper());
  ASSERT_TRUE(port.open(pty.slave_name(), 9600, 0, 1, 8)) << port.last_error();
  // All 256 values: LF must not become CR LF, CR must not become LF, XON,
  // XOFF, DEL and the interrupt character must pass as data.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(port.output(all.data(), 256), 256);
  EXPECT_EQ(pty.Read(), all);
  const std::vector<std::uint8_t> frame = {0xAA, 0xAC, 0x61, 0x03, 0x0A, 0xC4, 0xFD};
  EXPECT_EQ(port.output(frame.data(), 7), 7);
  EXPECT_EQ(Hex(pty.Read()), "AA AC 61 03 0A C4 FD");
  // The pause follows each call, not each byte: 256 bytes and 7 bytes give one pause of 100 ms
  // each.
  EXPECT_EQ(log.pauses, (std::vector<std::chrono::milliseconds>{100ms, 100ms}));

  // An empty frame succeeds with 0 but earns no pause, so the count stays at two.
  EXPECT_EQ(port.output(frame.data(), 0), 0);
  EXPECT_EQ(log.pauses.size(), 2u);
  EXPECT_TRUE(pty.Read(10ms).empty());
}

TEST(RS232, AFrameThatCannotLeaveInTimeFailsAndNeverLeavesLater) {
  CPseudoTerminal pty;
  PauseLog log;
  RS232 port(log.Sleeper());
  ASSERT_TRUE(port.open(pty.slave_name(), 9600, 0, 1, 8)) << port.last_error();
  const std::vector<std::uint8_t> frame = {0xAA, 0xAB, 0x61, 0x00, 0x01, 0xCB, 0xFD};
  pty.SuspendOutput();
  // With the flow stopped, the write cannot finish within 30 ms. Bytes left queued would reach the
  // box once the flow resumes, long after the caller was told of the failure, so the read after
  // ResumeOutput must find nothing.
  EXPECT_EQ(port.output(frame.data(), 7, 30ms), -1);
  EXPECT_EQ(port.last_error().rfind("RS232::output()   line not ready", 0), 0u) << port.last_error();
  pty.ResumeOutput();
  EXPECT_TRUE(pty.Read(20ms).empty());
  EXPECT_TRUE(log.pauses.empty());
  // No time left: refused before anything is written.
  EXPECT_EQ(port.output(frame.data(), 7, 0ms), -1);
  EXPECT_TRUE(pty.Read(10ms).empty());
  // The line works again.
  EXPECT_EQ(port.output(frame.data(), 7), 7);
  EXPECT_EQ(Hex(pty.Read()), "AA AB 61 00 01 CB FD");
  EXPECT_EQ(log.pauses.size(), 1u);
}

TEST(RS232, WaitsForTheLineAtMostOneFrameTimeout) {
  CPseudoTerminal pty;
  PauseLog log;
  std::vector<std::chrono::milliseconds> waits;
  // The second constructor argument replaces the wait for the line. Returning false reports it as
  // not ready, so each output call fails after a single recorded wait.
  RS232 port(log.Sleeper(), [&](int, std::chrono::milliseconds timeout) {
    waits.push_back(timeout);
    return false;
  });
  ASSERT_TRUE(port.open(pty.slave_name(), 9600, 0, 1, 8)) << port.last_error();
  const std::uint8_t byte = 0x5A;
  EXPECT_EQ(port.output(&byte, 1), -1);
  EXPECT_EQ(port.output(&byte, 1, 5s), -1);
  EXPECT_EQ(port.output(&byte, 1, 250ms), -1);
  // The timeout is capped at 1000 ms, which is also the default: 5 s becomes 1000 ms, while 250 ms
  // is kept.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms, 250ms}));
  EXPECT_TRUE(pty.Read(10ms).empty());
}

TEST(RS232, OpensTheLineRawAtTheConfiguredSpeed) {
  CPseudoTerminal pty;
  PauseLog log;
  RS232 port(log.Sleeper());
  ASSERT_TRUE(port.open(pty.slave_name(), 19200, 0, 1, 8)) << port.last_error();
  // The master reports the slave's settings.
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);

  // The same object reopens a line that it already holds exclusively, so the old descriptor has to
  // be released before the new open.
  ASSERT_TRUE(port.open(pty.slave_name(), 14400, 0, 1, 8)) << port.last_error();
  EXPECT_EQ(ReadLineSpeedByNumber(pty.master()), 14400);
  ASSERT_TRUE(port.open(pty.slave_name(), 256000, 0, 1, 8)) << port.last_error();
  EXPECT_EQ(ReadLineSpeedByNumber(pty.master()), 256000);
}

TEST(RS232, EveryOpenSetsBothSpeeds) {
  // A line keeps its input speed apart from the output speed once it has
  // been set by number; each open must set both, whatever came before.
  const int rates[] = {14400, 19200, 256000, 9600, 14400, 115200, 128000, 128000, 300};
  CPseudoTerminal pty;
  PauseLog log;
  RS232 port(log.Sleeper());
  for (const int rate : rates) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(port.open(pty.slave_name(), rate, 0, 1, 8)) << port.last_error();
    EXPECT_EQ(ReadLineSpeeds(pty.master()), (LineSpeeds{rate, rate}));
  }
  // A line left by another program with a split speed.
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);
  ASSERT_EQ(::cfsetospeed(&tio, B4800), 0);
  ASSERT_EQ(::tcsetattr(pty.master(), TCSANOW, &tio), 0);
  ASSERT_TRUE(SetLineSpeedByNumber(pty.master(), 2400));
  ASSERT_TRUE(port.open(pty.slave_name(), 19200, 0, 1, 8)) << port.last_error();
  EXPECT_EQ(ReadLineSpeeds(pty.master()), (LineSpeeds{19200, 19200}));
}

TEST(RS232, OpenReplacesThePreviousLineAndAFailedOpenLeavesNone) {
  CPseudoTerminal first, second;
  PauseLog log;
  RS232 port(log.Sleeper());
  const std::uint8_t byte = 0x5A;
  ASSERT_TRUE(port.open(first.slave_name(), 9600, 0, 1, 8));
  EXPECT_EQ(port.open_count(), 1u);
  ASSERT_TRUE(port.open(second.slave_name(), 9600, 0, 1, 8));
  EXPECT_EQ(port.open_count(), 2u);
  // The byte must reach the second terminal alone, which shows that the first line was dropped by
  // the second open.
  EXPECT_EQ(port.output(&byte, 1), 1);
  EXPECT_TRUE(first.Read(10ms).empty());
  EXPECT_EQ(second.Read(), std::vector<std::uint8_t>{0x5A});

  EXPECT_FALSE(port.open(second.slave_name(), 9600, 0, 2, 8));  // 1.5 stop bits with 8 data
  EXPECT_FALSE(port.is_open());
  // Only successful opens are counted, so the failed one leaves the count at 2 even though it
  // closed the line.
  EXPECT_EQ(port.open_count(), 2u);
  EXPECT_EQ(port.output(&byte, 1), -1);
  EXPECT_TRUE(second.Read(10ms).empty());
}

TEST(RS232, HoldsTheLineExclusively) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open an exclusive terminal";
  CPseudoTerminal pty;
  PauseLog log;
  RS232 first(log.Sleeper()), second(log.Sleeper());
  ASSERT_TRUE(first.open(pty.slave_name(), 9600, 0, 1, 8));
  EXPECT_FALSE(second.open(pty.slave_name(), 9600, 0, 1, 8));
  // The pseudo-terminal's spare slave descriptor keeps the terminal alive, so closing must end the
  // exclusive mode explicitly or the second port would still be shut out.
  first.close();
  EXPECT_TRUE(second.open(pty.slave_name(), 9600, 0, 1, 8));
}

TEST(SerialPortList, ListsTerminalsOnDevicesInNaturalOrder) {
  CTempDir root;
  const fs::path sys = root / "sys";
  const fs::path drivers = root / "drivers";
  // Builds one sysfs entry. A driver adds the "device" link and, behind it, the "driver" link
  // whose target name becomes the description; a null driver or type leaves that part out.
  const auto add = [&](const std::string& name, const char* driver, const char* type) {
    fs::create_directories(sys / name);
    if (driver != nullptr) {
      fs::create_directories(drivers / driver);
      fs::create_directories(root / "devices" / name);
      fs::create_directory_symlink(drivers / driver, root / "devices" / name / "driver");
      fs::create_directory_symlink(root / "devices" / name, sys / name / "device");
    }
    if (type != nullptr) std::ofstream(sys / name / "type") << type << "\n";
  };
  add("ttyS10", "serial8250", "4");
  add("ttyS2", "serial8250", "4");
  add("ttyS3", "serial8250", "0");  // a slot without a UART
  add("ttyUSB0", "ftdi_sio", nullptr);
  add("ttyACM1", "cdc_acm", nullptr);
  add("tty1", nullptr, nullptr);     // virtual console
  add("ptmx", nullptr, nullptr);
  // An entry needs a device link, and a type of 0 drops it, while an absent type file does not.
  // Numbers compare by value, so ttyS2 comes before ttyS10, which plain text order would reverse.
  const auto ports = EnumSerialPorts(sys, "/dev");
  std::vector<std::string> listed;
  for (const auto& port : ports) listed.push_back(port.name + " " + port.description);
  EXPECT_EQ(listed, (std::vector<std::string>{"/dev/ttyACM1 cdc_acm", "/dev/ttyS2 serial8250",
                                               "/dev/ttyS10 serial8250", "/dev/ttyUSB0 ftdi_sio"}));
  // A missing folder gives an empty list, not an exception.
  EXPECT_TRUE(EnumSerialPorts(root / "missing").empty());
}
