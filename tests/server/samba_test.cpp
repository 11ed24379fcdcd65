// SPDX-License-Identifier: MIT
// A delivery to a node over Samba, set up as examples/samba/smb.conf says: the shares
// of the example (its paths and group made the test's), served by smbd on a loopback
// port; a node user of a group of its own that writes its request with smbclient and
// fetches, then deletes, the file tarnoreq delivered; tarnoreq run as a user of its own,
// not in the nodes' group. Needs root (users, smbd's user switch), smbd and smbclient.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "support/server_process.h"
#include "support/shell.h"
#include "support/test_user.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

// A TCP port of the loopback interface that nothing listens on now.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// smbd in the foreground on its own configuration, ended with the test.
class Smbd {
 public:
  explicit Smbd(const std::string& configuration, const std::string& out) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      dup2(fd, 2);
      // In a process group of its own, which it ends with itself.
      execlp("smbd", "smbd", "--foreground", "-s", configuration.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Smbd() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Smbd(const Smbd&) = delete;
  Smbd& operator=(const Smbd&) = delete;

 private:
  pid_t pid_ = -1;
};

struct Mode {
  mode_t bits = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
Mode ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

class Samba : public ServerProgramTest {};

TEST_F(Samba, ANodeOfTheExampleShareGetsItsFileThroughSmbd) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: users of the host, and smbd's user switch";
  if (!HostCommand("command -v smbd && command -v smbclient && command -v smbpasswd"))
    GTEST_SKIP() << "needs smbd, smbclient and smbpasswd (Debian: samba, smbclient)";
  const TestGroup nodes("nodes");
  const TestUser service("srv");  // tarnoreq's user, not in the nodes' group
  if (!nodes.Made()) GTEST_SKIP() << "needs groupadd, to make the nodes' group";
  const TestUser node("nd", nodes.Name());
  if (!service.Made() || !node.Made()) GTEST_SKIP() << "needs " << TestUser::Needs();

  // The directories as the example's comment makes them.
  Site site;
  ScratchDirectory samba;
  chmod(site.dir.Path().c_str(), 0755);
  site.dir.MakeDirectory("NODES/NODE1");
  site.LogInDirectory("LOGS");
  for (const char* shared : {"REQ", "NODES", "NODES/NODE1"}) {
    ASSERT_EQ(chown(site.Path(shared).c_str(), service.Uid(), nodes.Gid()), 0);
    ASSERT_EQ(chmod(site.Path(shared).c_str(), 02770), 0);
  }
  ASSERT_EQ(chown(site.Path("LOGS").c_str(), service.Uid(), static_cast<gid_t>(-1)), 0);
  site.environment.push_back("TARNO_DRIVE_D=" + site.Path("NODES"));
  site.Configure();

  // The example's shares, on this site and this group, and the globals a private smbd
  // needs: a loopback port, and its state in the test's directory.
  const std::string example =
      FileContents(std::string(TARNO_SOURCE_DIR) + "/examples/samba/smb.conf");
  ASSERT_NE(example.find("[bbs-requests]"), std::string::npos);
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  std::string globals = "[global]\n   smb ports = " + std::to_string(port) +
                        "\n   interfaces = 127.0.0.1\n   bind interfaces only = yes\n";
  const std::pair<const char*, const char*> directories[] = {
      {"private dir", "private"},   {"lock directory", "lock"}, {"state directory", "state"},
      {"cache directory", "cache"}, {"pid directory", "pid"},   {"ncalrpc dir", "ncalrpc"}};
  for (const auto& [option, dir] : directories) {
    samba.MakeDirectory(dir);
    globals += std::string("   ") + option + " = " + samba / dir + "\n";
  }
  globals += "   log file = " + samba / "log.%m" +
             "\n   passdb backend = tdbsam:" + samba / "private/passdb.tdb" +
             "\n   load printers = no\n   printing = bsd\n   printcap name = /dev/null\n"
             "   disable spoolss = yes\n";
  std::string configuration = Replaced(example, "/srv/bbs/requests", site.Path("REQ"));
  configuration = Replaced(configuration, "/srv/bbs/nodes", site.Path("NODES"));
  configuration = Replaced(configuration, "@bbsnodes", "@" + nodes.Name());
  configuration = Replaced(configuration, "[global]\n", globals);
  samba.Write("smb.conf", configuration);
  const std::string conf = samba / "smb.conf";
  ASSERT_TRUE(HostCommand("printf 'node-pw\\nnode-pw\\n' | smbpasswd -c " + Quote(conf) +
                          " -s -a " + node.Name()));
  const Smbd smbd(conf, samba / "smbd.out");
  ASSERT_TRUE(WaitFor([&] { return Listening(port); })) << FileContents(samba / "smbd.out");

  ServerProcess server(site, "run", {}, service.Uid());
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  const auto smbclient = [&](const std::string& share, const std::string& commands) {
    return Shell("cd " + Quote(samba.Path()) + " && smbclient //127.0.0.1/" + share + " -p " +
                 std::to_string(port) + " -s " + Quote(conf) + " -U " + node.Name() +
                 "%node-pw -c " + Quote(commands) + " 2>&1; echo rc=$?");
  };

  // The node writes its request in place, as a DOS node over a share does.
  samba.Write("LAN00001.REQ",
              "COPY E:\\FILES\\GAME.ZIP D:\\NODE1\\GAME.ZIP\r\nNODE 1\r\nSMB NODE\r\n");
  std::string said = smbclient("bbs-requests", "put LAN00001.REQ");
  ASSERT_NE(said.find("rc=0"), std::string::npos) << said;
  // Handed over, then its request deleted.
  ASSERT_TRUE(WaitFor([&] {
    return site.dir.Exists("NODES/NODE1/GAME.ZIP") && !site.dir.Exists("REQ/LAN00001.REQ");
  })) << server.Errors()
      << site.Log();
  EXPECT_NE(site.Log().find("LAN00001.REQ  SMB NODE"), std::string::npos) << site.Log();

  // The delivered file is the service's, in the nodes' group, and theirs to use.
  const Mode delivered = ModeOf(site.Path("NODES/NODE1/GAME.ZIP"));
  EXPECT_EQ(delivered.bits, 0660u);
  EXPECT_EQ(delivered.owner, service.Uid());
  EXPECT_EQ(delivered.group, nodes.Gid());
  said = smbclient("bbs-nodes", "get NODE1\\GAME.ZIP FETCHED.ZIP");
  EXPECT_NE(said.find("rc=0"), std::string::npos) << said;
  EXPECT_EQ(FileContents(samba / "FETCHED.ZIP"), "the game\r\n");
  said = smbclient("bbs-nodes", "del NODE1\\GAME.ZIP");
  EXPECT_NE(said.find("rc=0"), std::string::npos) << said;
  EXPECT_FALSE(site.dir.Exists("NODES/NODE1/GAME.ZIP"));
  // The server's own files stay its own: the log is written by its user alone.
  const Mode log = ModeOf(site.Path(site.log));
  EXPECT_EQ(log.owner, service.Uid());
  EXPECT_EQ(log.bits & 0022, 0u);
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

}  // namespace
}  // namespace tarno::test
