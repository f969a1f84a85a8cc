// One window per user: a second start hands over to the first. The last tests run
// the built program twice under the same X server.
#include "ui/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QLockFile>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/about_model.h"
#include "app/version_text.h"
#include "iso/iso_fixtures.h"
#include "support/temp_dir.h"

namespace brevane::test {
namespace {

// --- in one process ---

TEST(SingleInstanceTest, ASecondStartHandsItsIsoAndTokenToTheFirst) {
  TempDir dir;
  const QString path = QString::fromStdString(dir / "socket");
  SingleInstance first(path);
  ASSERT_EQ(first.start(), SingleInstance::Start::First);
  QString iso;
  QByteArray token;
  first.setHandler([&](const QString& i, const QByteArray& t) {
    iso = i;
    token = t;
    return QStringLiteral("took it");
  });

  // The second start blocks on its socket; the first answers from the event loop.
  std::atomic<bool> done{false};
  SingleInstance::Start secondStart = SingleInstance::Start::First;
  std::optional<QString> reply;
  std::thread second([&] {
    SingleInstance instance(path);
    secondStart = instance.start();
    if (secondStart == SingleInstance::Start::Running) reply = instance.handOver("/isos/a.iso", "token-1");
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 15000));
  second.join();
  EXPECT_EQ(secondStart, SingleInstance::Start::Running);
  EXPECT_EQ(reply, QString("took it"));
  EXPECT_EQ(iso, "/isos/a.iso");
  EXPECT_EQ(token, "token-1");
}

TEST(SingleInstanceTest, ASocketLeftByACrashIsReplaced) {
  TempDir dir;
  const std::string path = dir / "socket";
  // What a killed instance leaves: a socket file nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));

  SingleInstance instance(QString::fromStdString(path));
  EXPECT_EQ(instance.start(), SingleInstance::Start::First);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // only the user may connect
}

TEST(SingleInstanceTest, AnInstanceThatHoldsTheLockButDoesNotAnswerCountsAsRunning) {
  TempDir dir;
  const QString path = QString::fromStdString(dir / "socket");
  QLockFile starting(path + ".lock");  // an instance between its lock and its socket
  ASSERT_TRUE(starting.tryLock());
  SingleInstance instance(path);
  EXPECT_EQ(instance.start(), SingleInstance::Start::Running);
  EXPECT_EQ(instance.handOver("/isos/a.iso", {}), std::nullopt);
}

TEST(ProgramTest, PrintsItsVersionWithoutADisplay) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  program.setProcessEnvironment(env);
  program.start(BREVANE_PROGRAM, {"--version"});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput().toStdString(), VersionText("brevane", ConfiguredProductVersion()) + "\n");
}

// --- two processes of the program on one X server ---

// The X server's view: top-level windows in stacking order, bottom first.
class XServer {
 public:
  XServer() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~XServer() { xcb_disconnect(connection_); }

  std::vector<xcb_window_t> viewableNamed(const std::string& title) {
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (nameOf(children[i]) == title && viewable(children[i])) found.push_back(children[i]);
    }
    free(tree);
    return found;
  }
  // The stacking position of a top-level window (higher is in front), -1 if gone.
  int stackingIndex(xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    int index = -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (children[i] == window) index = i;
    }
    free(tree);
    return index;
  }
  xcb_window_t focus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t window = reply ? reply->focus : XCB_NONE;
    free(reply);
    return window;
  }

 private:
  std::string nameOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string name;
    if (reply) {
      name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      free(reply);
    }
    return name;
  }
  bool viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return result;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
};

class TwoStartsTest : public ::testing::Test {
 protected:
  TwoStartsTest() {
    for (const char* folder : {"run", "config", "tmp"}) {
      std::filesystem::create_directories(dir / folder);
      ::chmod((dir / folder).c_str(), 0700);
    }
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir / "run"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "config"));
    env.insert("TMPDIR", QString::fromStdString(dir / "tmp"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("XDG_ACTIVATION_TOKEN");
  }
  ~TwoStartsTest() override {
    for (QProcess* p : running) {
      p->kill();
      p->waitForFinished(5000);
      delete p;
    }
  }
  // Starts the program and waits for its window.
  QProcess* startFirst() {
    auto* process = new QProcess;
    running.push_back(process);
    process->setProcessEnvironment(env);
    process->start(BREVANE_PROGRAM, {});
    EXPECT_TRUE(process->waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([this] { return x.viewableNamed("Halvern Brevane").size() == 1; }, 20000));
    return process;
  }
  // A start that is expected to hand over and end; its output.
  std::string startSecond(const QStringList& args, const QByteArray& token = {}) {
    QProcess second;
    QProcessEnvironment secondEnv = env;
    if (!token.isEmpty()) secondEnv.insert("XDG_ACTIVATION_TOKEN", token);
    second.setProcessEnvironment(secondEnv);
    second.setWorkingDirectory(QString::fromStdString(dir.path()));
    second.start(BREVANE_PROGRAM, args);
    // Its window's event loop answers the hand-over, so keep ours running too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    return second.readAllStandardOutput().toStdString();
  }
  // A window of the test's own that covers the screen and has the focus.
  void cover(QWidget& widget) {
    widget.setWindowTitle("cover");
    widget.setGeometry(QGuiApplication::primaryScreen()->geometry());
    widget.show();
    widget.raise();
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
  }

  TempDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::vector<QProcess*> running;
  XServer x;
};

TEST_F(TwoStartsTest, ASecondStartBringsTheFirstToTheFrontAndHandsOverItsIso) {
  WriteFile(dir / "tree/system/base/VERSION", "Halvern System R81.20\n");
  MakeIso(dir / "tree", dir / "r81.iso", IsoFlavour::RockRidge);
  startFirst();
  const xcb_window_t first = x.viewableNamed("Halvern Brevane").front();
  QWidget covering;
  cover(covering);
  const xcb_window_t coverWindow = static_cast<xcb_window_t>(covering.winId());
  ASSERT_GT(x.stackingIndex(coverWindow), x.stackingIndex(first));

  // Started from another folder with a relative name, as a file manager might.
  const std::string output = startSecond({"--debug", "r81.iso"}, "activation-token");
  EXPECT_EQ(output, "Brevane is running and took " + dir / "r81.iso" + "\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.stackingIndex(first) > x.stackingIndex(coverWindow); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.focus() == first; }, 5000));
  EXPECT_EQ(x.viewableNamed("Halvern Brevane").size(), 1u);  // no second window

  // Without an ISO it only comes to the front, and says nothing.
  covering.raise();
  covering.activateWindow();
  EXPECT_EQ(startSecond({}), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.stackingIndex(first) > x.stackingIndex(coverWindow); }, 5000));
}

TEST_F(TwoStartsTest, AStartAfterACrashTakesOver) {
  QProcess* crashed = startFirst();
  crashed->kill();  // no clean-up: the socket and the lock file stay behind
  crashed->waitForFinished();
  EXPECT_TRUE(QTest::qWaitFor([this] { return x.viewableNamed("Halvern Brevane").empty(); }, 5000));
  ASSERT_TRUE(std::filesystem::exists(dir / "run/_BrevaneSingleAppMutex"));

  startFirst();
  EXPECT_EQ(startSecond({"/isos/none.iso"}), "Brevane is running and took /isos/none.iso\n");
}

}  // namespace
}  // namespace brevane::test
