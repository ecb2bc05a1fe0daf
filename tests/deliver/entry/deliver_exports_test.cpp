// libzpdeliver.so opened by file name as the movie maker opens it: its three
// exports, the method dialog's estimate and presets, the upload dialog's
// checks and road against an HTTP server of the test on 127.0.0.1, the
// e-mail road without a mail server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest/QtTest>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "deliver/dialogs/deliver_method_dlg.h"
#include "deliver/entry/zpdeliver_exports.h"
#include "deliver/mailtools/mail_tools.h"
#include "deliver/mailtools/smtp_mail.h"
#include "deliver/render/deliver_render_callback.h"
#include "engine/model/session/render_callback.h"
#include "moviemaker/controls/state_bitmap_button.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "support/loopback_server.h"
#include "support/ui/ui_test.h"

namespace {

// The XDG folders in a folder of the test's (no settings of the user's read).
class TestHome {
public:
    // The process id in the folder name keeps test processes that run side by side apart. Each
    // variable gets a subfolder of its own name, and setenv overwrites a value already set. This
    // has to happen before the code under test looks up its settings, which holds because the
    // fixture builds this object before SetUp opens the library.
    TestHome() {
        root_ = std::filesystem::temp_directory_path() / ("deliver_home_" + std::to_string(::getpid()));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"}) {
            std::filesystem::create_directories(root_ / name);
            ::setenv(name, (root_ / name).c_str(), 1);
        }
    }
    // Removes the profile and the movie along with the folders, so a later test in the same
    // process, which gets the same path from the same process id, starts without settings left by
    // this one.
    ~TestHome() { std::filesystem::remove_all(root_); }
    std::string folderOf(const char* name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

using SelectMethod = int (*)(const char*, double, int*, int*, int*, int*, double*, int*, int*);
using DeliverMovie = int (*)(const char*, int, const char*, int, const char*, QWidget*, ZPDeliverConvertProc, void*);
using GetCallback = IRenderCallback* (*)();

// GoogleTest builds a new fixture for each test, so the home folder, the library handle and the
// recorded boxes start afresh each time. The tests talk to the library through the three function
// pointers and learn what the user would have been told from boxes_.
class DeliverExportsTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body but not TearDown, so the members must be fit for
    // TearDown even when the library did not open.
    void SetUp() override {
        loopback::keepToLoopback();
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // with the text of dlerror and not in the middle of a later test.
        library_ = ::dlopen(GLIMMORA_ZPDELIVER, RTLD_NOW);
        ASSERT_NE(library_, nullptr) << ::dlerror();
        select_ = reinterpret_cast<SelectMethod>(::dlsym(library_, "ZPDeliverSelectMethod"));
        movie_ = reinterpret_cast<DeliverMovie>(::dlsym(library_, "ZPDeliverMovie"));
        callback_ = reinterpret_cast<GetCallback>(::dlsym(library_, "ZPDeliverGetRenderCallback"));
        ASSERT_TRUE(select_ && movie_ && callback_);
        // Message boxes are answered with OK on the spot and their texts kept in the order they
        // came. The tests can then compare exact lists, and a box does not wait for a user. The
        // lambda holds this fixture's pointer, so it must be taken out before the fixture goes.
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            boxes_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
        // The movie lies inside the test's home, so it is deleted together with it.
        movie_path_ = home_.folderOf("XDG_DATA_HOME") + "/ZP_send.asf";
    }
    // The hook goes first because it refers to this fixture. The handle is still null if dlopen
    // failed, hence the check before dlclose.
    void TearDown() override {
        platform::ui::setMessageBoxHook(nullptr);
        if (library_) ::dlclose(library_);
    }
    // A control that is missing or of another kind is recorded as a failure that does not abort,
    // so the script in the dialog goes on to the step that closes it.
    static void setText(QWidget* dialog, int id, const char* text) {
        if (auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(dialog, id))) edit->setText(text);
        else ADD_FAILURE() << "no edit " << id;
    }
    // Gives an empty string when the control is missing or is no CLabelStatic, which then shows up
    // as a failed comparison in the caller and not as a crash.
    static QString labelText(QWidget* dialog, int id) {
        auto* label = dynamic_cast<CLabelStatic*>(platform::ui::findControl(dialog, id));
        return label ? label->text() : QString();
    }
    // Tries the program's own bitmap button first and then any Qt button, so one helper serves the
    // picture buttons as well as the radios and plain buttons. As in setText, a missing button is
    // a failure that does not abort.
    static void press(QWidget* dialog, int id) {
        QWidget* control = platform::ui::findControl(dialog, id);
        if (auto* button = dynamic_cast<CStateBitmapButton*>(control)) button->click();
        else if (auto* other = qobject_cast<QAbstractButton*>(control)) other->click();
        else ADD_FAILURE() << "no button " << id;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TestHome home_;
    void* library_ = nullptr;
    SelectMethod select_ = nullptr;
    DeliverMovie movie_ = nullptr;
    GetCallback callback_ = nullptr;
    std::vector<std::string> boxes_;
    std::string movie_path_;
};

// The value -7 is a marker that no real answer uses: a field that still holds it after the call
// was not written.
struct Outputs {
    int method = -7, width = -7, height = -7, bit_rate = -7;
    double frame_rate = -7;
    int sample_rate = -7, channels = -7;
};

// 60 s at preset 1; e-mail untouched gives preset 1's values; the radios
// stand at their places; 2 hours at preset 2 shows 7 hours; Cancel writes
// nothing.
TEST_F(DeliverExportsTest, MethodDialogEstimatesAndAnswers) {
    Outputs out;
    // The script is registered before select_ is called, because select_ returns only once the
    // dialog has ended, and it is the script that ends it.
    uitest::whenModal([&](QWidget* dialog) {
        auto* d = dynamic_cast<platform::ui::Dialog*>(dialog);
        EXPECT_EQ(d ? d->templateId() : 0, 1002);
        EXPECT_EQ(labelText(dialog, 1017), QStringLiteral("/tmp/ZP_x.asf"));
        // Both texts fit 96000 bits a second over 60 s, which is 5760000 bits. That makes 720000
        // bytes, or 0.687 when divided by 1048576, and 102.86 s at 56000 bits a second, cut down
        // to 1 minute 42.
        EXPECT_EQ(labelText(dialog, 1018), QStringLiteral("0.687MB"));
        EXPECT_EQ(labelText(dialog, 1019), QStringLiteral("0:01:42 (at 56Kbps modem)"));
        // The three radios have consecutive ids from 1013 and stand 18 pixels apart, at heights
        // 109, 127 and 145.
        for (int i = 0; i < 3; ++i) {
            QWidget* radio = platform::ui::findControl(dialog, 1013 + i);
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->pos(), QPoint(48, 109 + 18 * i));
        }
        EXPECT_EQ(platform::ui::findControl(dialog, 1010)->pos(), QPoint(294, 397));
        EXPECT_EQ(platform::ui::findControl(dialog, 1011)->pos(), QPoint(33, 397));
        EXPECT_EQ(platform::ui::findControl(dialog, 1016)->pos(), QPoint(225, 388));
        // This button ends the dialog with method 0, the e-mail road; 1011 ends it with method 1,
        // the upload, and 1016 cancels.
        press(dialog, 1010);
    });
    EXPECT_EQ(select_("/tmp/ZP_x.asf", 60.0, &out.method, &out.width, &out.height, &out.bit_rate, &out.frame_rate,
                      &out.sample_rate, &out.channels),
              1);
    EXPECT_EQ(out.method, 0);
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_EQ(out.bit_rate, 80000);
    EXPECT_EQ(out.frame_rate, 15.0);
    EXPECT_EQ(out.sample_rate, 16000);
    EXPECT_EQ(out.channels, 1);

    // The estimate has to follow a radio as soon as it is pressed, and the last radio pressed
    // decides the values written: 1015 is chosen for the long estimate, then 1013, which gives the
    // width of 176.
    uitest::whenModal([&](QWidget* dialog) {
        press(dialog, 1015);
        // Going by the EstimateBits check at the end of this test, preset 2 takes 221000 bits a
        // second. Over 7200 s that is 1591200000 bits, or 28414 s at 56000 bits a second, which
        // reads 7:53:34.
        EXPECT_EQ(labelText(dialog, 1019).left(2), QStringLiteral("7:"));
        press(dialog, 1013);
        press(dialog, 1011);
    });
    EXPECT_EQ(select_("", 7200.0, &out.method, &out.width, &out.height, &out.bit_rate, &out.frame_rate,
                      &out.sample_rate, &out.channels),
              1);
    EXPECT_EQ(out.method, 1);
    EXPECT_EQ(out.width, 176);
    EXPECT_EQ(out.sample_rate, 10200);

    // A fresh set is needed here, since the earlier one already holds the answers of two confirmed
    // dialogs and could not show that Cancel wrote nothing.
    Outputs untouched;
    uitest::whenModal([&](QWidget* dialog) { press(dialog, 1016); });
    EXPECT_EQ(select_("", 60.0, &untouched.method, &untouched.width, &untouched.height, &untouched.bit_rate,
                      &untouched.frame_rate, &untouched.sample_rate, &untouched.channels),
              0);
    EXPECT_EQ(untouched.method, -7);
    EXPECT_EQ(untouched.width, -7);
    EXPECT_EQ(untouched.frame_rate, -7);

    // Three hours at preset 2 pass 2^31 bits.
    EXPECT_EQ(CDeliverMethodDlg::EstimateBits(2, 3 * 3600.0), 2386800000LL);
    // 2386800000 / 56000 is 42621 s after cutting the fraction: 11 hours are 39600 s, 50 minutes
    // 3000 s, and 21 s remain.
    EXPECT_EQ(CDeliverMethodDlg::TimeText(2386800000LL), "11:50:21 (at 56Kbps modem)");
    EXPECT_EQ(CDeliverMethodDlg::EstimateBits(5, 1.0), 128000);
}

// One callback object, its stop flag cleared on each ask; method 1 runs
// template 1001; e-mail without a mail server answers 0 with no dialog.
TEST_F(DeliverExportsTest, CallbackObjectAndTheTwoRoads) {
    IRenderCallback* first = callback_();
    auto* object = dynamic_cast<CDeliverRenderCallback*>(first);
    ASSERT_NE(object, nullptr);
    // Stands for a stop left over from an earlier cancelled run. If asking for the object again
    // did not clear it, the next conversion would be told to stop at its first report.
    object->setStop(true);
    EXPECT_EQ(callback_(), first);
    EXPECT_FALSE(object->viewStop());

    int shown = 0;
    uitest::whenModal([&](QWidget* dialog) {
        auto* d = dynamic_cast<platform::ui::Dialog*>(dialog);
        shown = d ? d->templateId() : -1;
        press(dialog, platform::ui::ID_CANCEL);
    });
    // The answer is 1 although the dialog was cancelled. It tells that the dialog was run, not
    // that a movie was sent; the upload with a failed conversion further down also answers 1.
    EXPECT_EQ(movie_(movie_path_.c_str(), 1, "127.0.0.1", 80, "x", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(shown, 1001);

    // No mail server: the Mail settings dialog, cancelled; no e-mail dialog.
    std::vector<int> templates;
    uitest::whenModal([&](QWidget* dialog) {
        auto* d = dynamic_cast<platform::ui::Dialog*>(dialog);
        templates.push_back(d ? d->templateId() : -1);
        press(dialog, platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(templates, std::vector<int>{1030});
    // No modal window may be left open once the call has returned, which also rules out an e-mail
    // dialog left behind after the cancelled settings.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes_.empty());

    // Filled in and confirmed: the settings kept, then the e-mail dialog.
    templates.clear();
    // The second script is registered from inside the first, before OK is pressed, because the
    // e-mail dialog opens within the same movie_ call as soon as the settings are accepted.
    uitest::whenModal([&](QWidget* dialog) {
        templates.push_back(dynamic_cast<platform::ui::Dialog*>(dialog)->templateId());
        setText(dialog, 1031, "127.0.0.1");
        setText(dialog, 1035, "me@here");
        uitest::whenModal([&](QWidget* next) {
            templates.push_back(dynamic_cast<platform::ui::Dialog*>(next)->templateId());
            press(next, platform::ui::ID_CANCEL);
        });
        press(dialog, platform::ui::ID_OK);
    });
    EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(templates, (std::vector<int>{1030, 1000}));
    std::ifstream written(home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf");
    const std::string profile((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(profile.find("SmtpServer=127.0.0.1"), std::string::npos) << profile;
    EXPECT_NE(profile.find("Sender=me@here"), std::string::npos);
    // The script typed no port and the home had no profile, so 587 is the value the program itself
    // supplies.
    EXPECT_NE(profile.find("SmtpPort=587"), std::string::npos);
    std::filesystem::remove(home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf");
}

// Send's checks in order, each stopping the Send (102 to 105; an empty
// sender with recipients set still shows 105).
TEST_F(DeliverExportsTest, UploadChecksInOrder) {
    // Each row leaves exactly one of the four values empty, so the message shown can be traced to
    // that value alone.
    struct Case {
        const char* host;
        const char* page;
        const char* recipients;
        const char* sender;
        const char* message;
    };
    const Case cases[] = {
        {"", "p", "a@x", "me@y", "Host is not set."},
        {"127.0.0.1", "", "a@x", "me@y", "Page URL is not set."},
        {"127.0.0.1", "p", "", "me@y", "You need set recipient's address."},
        {"127.0.0.1", "p", "a@x", "", "You need set sender's address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes_.clear();
        uitest::whenModal([&](QWidget* dialog) {
            setText(dialog, 1001, c.recipients);
            setText(dialog, 1004, c.sender);
            press(dialog, 1008);
            // After a refused Send the dialog must stay open and usable, with the button ready for
            // another try. That is why the script has to cancel it afterwards.
            auto* bar = platform::ui::findControl(dialog, 1009);
            EXPECT_TRUE(bar && bar->isEnabled());
            EXPECT_TRUE(platform::ui::findControl(dialog, 1008)->isEnabled());
            press(dialog, platform::ui::ID_CANCEL);
        });
        // No conversion function is passed, as the checks are expected to stop the Send before one
        // would be needed.
        movie_(movie_path_.c_str(), 1, c.host, 80, c.page, nullptr, nullptr, nullptr);
        // Comparing the whole list also proves that a single box was shown, so the Send did not go
        // on to a further check.
        EXPECT_EQ(boxes_, std::vector<std::string>{c.message});
    }
}

// The road: the conversion reports through the library's callback (the bar
// within 0..20) and writes the movie, which reaches the server; a failed
// conversion never connects; a 500 answer is shown.
struct Conversion {
    std::string path;
    IRenderCallback* callback = nullptr;
    int answer = 0;
    // Written by the dialog's timer and read by the conversion, which runs while the dialog keeps
    // handling events, hence the atomic.
    std::atomic<bool> seen{false};
    // Has the shape of a conversion function: the context comes back as the pointer given to
    // movie_, and 0 means success.
    static int run(void* context) {
        auto* c = static_cast<Conversion*>(context);
        // Half of the work is reported. On a bar of 0 to 20 that is 5 / 10 * 20 = 10, the value
        // the test expects to see.
        c->callback->Progress(5.0f, 10.0f);
        // Holds the conversion until the test has seen the bar move. The wait ends after 4000
        // rounds of at least 1 ms, so a bar that stays still fails the test without hanging it.
        for (int i = 0; i < 4000 && !c->seen.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The movie is written even when the answer will be a failure, so a send that does not
        // happen is due to the answer and not to a missing file.
        std::ofstream(c->path, std::ios::binary) << std::string(10000, 'm');
        return c->answer;
    }
};

TEST_F(DeliverExportsTest, UploadRoadFromConversionToServer) {
    for (const char* status : {"200 OK", "500 Internal Server Error"}) {
        for (int answer : {0, 1}) {
            SCOPED_TRACE(std::string(status) + (answer ? ", failed conversion" : ""));
            // A failed conversion does not reach the server, so the server's status would make no
            // difference; three of the four pairs are run.
            if (answer && std::string(status) != "200 OK") continue;
            boxes_.clear();
            loopback::HttpServer server(status);
            Conversion conversion;
            conversion.path = movie_path_;
            // Asking again in each round also clears the stop flag.
            conversion.callback = callback_();
            conversion.answer = answer;
            int bar_in_conversion = -1;
            uitest::whenModal([&](QWidget* dialog) {
                setText(dialog, 1001, "a@x, b@y");
                setText(dialog, 1004, "me@y");
                // The press returns while the conversion is still waiting for seen, which only the
                // timer set up below can store. The checks on the next lines therefore look at the
                // dialog in the middle of the conversion.
                press(dialog, 1008);
                EXPECT_EQ(qobject_cast<QLineEdit*>(platform::ui::findControl(dialog, 1001))->text(),
                          QStringLiteral("a@x; b@y"));
                EXPECT_EQ(qobject_cast<QLabel*>(platform::ui::findControl(dialog, 1021))->text(),
                          QStringLiteral("Converting file"));
                // The timer belongs to the dialog and goes with it. Its lambda takes poll and
                // dialog by value because both are locals of the script, which has returned by the
                // time the timer fires; the rest lives in the loop body, which movie_ holds until
                // the dialog has ended.
                auto* poll = new QTimer(dialog);
                QObject::connect(poll, &QTimer::timeout, [&, poll, dialog] {
                    auto* bar = qobject_cast<QProgressBar*>(platform::ui::findControl(dialog, 1009));
                    if (bar && bar->value() > 0 && !conversion.seen.load()) {
                        bar_in_conversion = bar->value();
                        conversion.seen.store(true);
                        poll->stop();
                    }
                });
                poll->start(2);
            });
            // The script presses no Cancel: the dialog ends by itself after the send, after an
            // error box and after a failed conversion alike.
            EXPECT_EQ(movie_(movie_path_.c_str(), 1, "127.0.0.1", server.port(), "up", nullptr, Conversion::run,
                             &conversion),
                      1);
            EXPECT_EQ(bar_in_conversion, 10);
            if (answer) {
                EXPECT_TRUE(server.requests().empty());
                EXPECT_TRUE(boxes_.empty());
                continue;
            }
            // Waits for the request before reading it, since the server works alongside the test.
            // The size assertion guards the indexing below.
            const auto requests = server.waitRequests(1);
            ASSERT_EQ(requests.size(), 1u);
            // The movie's bytes must stand in the body unbroken and unencoded, and the recipients
            // in the form with semicolons that the dialog rewrote them to.
            EXPECT_NE(requests[0].body.find(std::string(10000, 'm')), std::string::npos);
            EXPECT_NE(requests[0].body.find("a@x; b@y"), std::string::npos);
            if (std::string(status) == "200 OK")
                EXPECT_TRUE(boxes_.empty());
            else
                EXPECT_EQ(boxes_, std::vector<std::string>{"The server answered 500 Internal Server Error"});
        }
    }
}

// The e-mail road with a mail server of the test: the message sent after
// the dialog's OK to each address ("a@x, b@y" as two), the password in AUTH
// alone; a 550 reply shown, then 101; empty or unsafe recipients 104 with
// nothing started; Cancel while converting sends nothing.
TEST_F(DeliverExportsTest, MailRoadToTheLoopbackServer) {
    // The blocks that pass no conversion function send this file as it stands, so it has to exist
    // beforehand.
    std::ofstream(movie_path_, std::ios::binary) << std::string(3000, 'v');
    // The replaced prompt and mail sources stay in force until they are reset at the end of the
    // test. The password is an unusual text so that it can be searched for in stderr and in the
    // profile.
    SetMailPasswordPrompt([](const std::string&) { return std::string("Secret-42"); });
    SetMailSources([](const std::string&) { return MailSources{"Sun, 20 Dec 2026 01:00:00 +0000", "<m.1@here>", "=_B"}; });
    const std::string conf_folder = home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin";
    std::filesystem::create_directories(conf_folder);
    const std::string conf = conf_folder + "/ZEPHYRA!.conf";
    // Writes the whole profile anew for the port of each server. As the file is truncated,
    // recipients remembered by an earlier block are dropped too.
    auto configure = [&](int port) {
        std::ofstream(conf) << "[Mail]\nSmtpServer=127.0.0.1\nSmtpPort=" << port
                            << "\nSmtpSecurity=0\nSmtpUser=me\nSender=me@here\n";
    };
    // Registers the script for the next e-mail dialog. The arguments are captured by value because
    // the script runs after fill has returned. A send that gets under way closes the dialog by
    // itself, whether it succeeds or not; then_cancel is for refused input, which leaves the
    // dialog open.
    auto fill = [&](const char* recipients, bool send, bool then_cancel = false) {
        uitest::whenModal([&, recipients, send, then_cancel](QWidget* dialog) {
            auto* d = dynamic_cast<platform::ui::Dialog*>(dialog);
            EXPECT_EQ(d ? d->templateId() : 0, 1000);
            setText(dialog, 1001, recipients);
            setText(dialog, 1003, "Our film");
            if (send) press(dialog, 1007);
            if (!send || then_cancel) press(dialog, platform::ui::ID_CANCEL);
        });
    };
    {
        loopback::SmtpServer server;
        configure(server.port());
        fill("a@x, b@y", true);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, nullptr, nullptr), 1);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // The session has to be over before the recorded commands and data are read, or the lists
        // could still be incomplete.
        server.waitSession();
        std::vector<std::string> rcpt;
        bool auth = false;
        for (const std::string& c : server.commands()) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (c.rfind("RCPT TO:", 0) == 0) rcpt.push_back(c);
            auth = auth || c.rfind("AUTH", 0) == 0;
        }
        EXPECT_EQ(rcpt, (std::vector<std::string>{"RCPT TO:<a@x>", "RCPT TO:<b@y>"}));
        EXPECT_TRUE(auth);
        // The same two addresses appear in three forms: one RCPT command each, joined by a comma
        // and a space in the To header, and joined by a bare semicolon in the profile's
        // RecentRecipients.
        EXPECT_NE(server.data().find("\r\nTo: a@x, b@y\r\nSubject: Our film\r\n"), std::string::npos);
        EXPECT_TRUE(boxes_.empty());
        EXPECT_EQ(errors.find("Secret-42"), std::string::npos);
        std::ifstream written(conf);
        const std::string profile((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(profile.find("Secret-42"), std::string::npos);
        EXPECT_NE(profile.find("RecentRecipients=a@x;b@y"), std::string::npos) << profile;
    }
    {
        loopback::SmtpServer server("550 No such user");
        configure(server.port());
        boxes_.clear();
        fill("a@x", true);
        EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, nullptr, nullptr), 1);
        // The server's own reply comes first and the general message second; the size is asserted
        // so that both can be indexed.
        ASSERT_EQ(boxes_.size(), 2u);
        EXPECT_NE(boxes_[0].find("550"), std::string::npos) << boxes_[0];
        EXPECT_EQ(boxes_[1], "Send email error.");
    }
    // The second value holds a line break followed by what would be a further SMTP command. It
    // must get the same answer as an empty field, and no command may reach the server.
    for (const char* refused : {"", "a@x\r\nRCPT TO:<c@z>"}) {
        SCOPED_TRACE(refused);
        loopback::SmtpServer server;
        configure(server.port());
        boxes_.clear();
        fill(refused, true, true);
        EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(boxes_, std::vector<std::string>{"You need set recipient's address."});
        EXPECT_TRUE(server.commands().empty());
    }
    {
        // Cancel while the conversion runs: it stops at its next report.
        loopback::SmtpServer server;
        configure(server.port());
        boxes_.clear();
        // A conversion of 2000 reports at least 2 ms apart, so over 4 s if it is left to finish. A
        // negative answer from Progress is the request to stop, and returning -1 tells the caller
        // that there is no movie to send.
        struct Slow {
            IRenderCallback* callback;
            std::atomic<int> reports{0};
            static int run(void* context) {
                auto* s = static_cast<Slow*>(context);
                for (int i = 0; i < 2000; ++i) {
                    ++s->reports;
                    if (s->callback->Progress(static_cast<float>(i), 2000.0f) < 0) return -1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return 0;
            }
        } slow{callback_()};
        uitest::whenModal([&](QWidget* dialog) {
            setText(dialog, 1001, "a@x");
            press(dialog, 1007);
            // Cancel comes from the event loop 50 ms later, when the conversion has made a few
            // dozen reports at most. Far fewer than 2000 in the end shows that it was stopped and
            // did not run out.
            QTimer::singleShot(50, dialog, [dialog] { press(dialog, platform::ui::ID_CANCEL); });
        });
        EXPECT_EQ(movie_(movie_path_.c_str(), 0, "", 0, "", nullptr, Slow::run, &slow), 1);
        EXPECT_LT(slow.reports.load(), 2000);
        EXPECT_TRUE(server.commands().empty());
        EXPECT_TRUE(boxes_.empty());
    }
    // Both replacements outlast the test unless they are taken out here.
    SetMailPasswordPrompt(nullptr);
    SetMailSources(nullptr);
}

// Enter moves the focus along the texts and never ends a dialog: upload
// recipients > sender > subject > message, e-mail recipients > subject >
// message.
TEST_F(DeliverExportsTest, EnterMovesTheFocusAndNeverEnds) {
    const std::string conf_folder = home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin";
    std::filesystem::create_directories(conf_folder);
    // With a server and a sender in the profile, the e-mail road opens its own dialog at once and
    // not the Mail settings first.
    std::ofstream(conf_folder + "/ZEPHYRA!.conf") << "[Mail]\nSmtpServer=127.0.0.1\nSender=me@here\n";
    struct Road {
        int method;
        std::vector<int> order;
    };
    for (const Road& road : {Road{1, {1001, 1004, 1003, 1002}}, Road{0, {1001, 1003, 1002}}}) {
        SCOPED_TRACE(road.method);
        std::vector<int> focus;
        uitest::whenModal([&](QWidget* dialog) {
            QWidget* first = platform::ui::findControl(dialog, road.order[0]);
            dialog->activateWindow();
            first->setFocus();
            // The focus is noted before each Return, so the list starts with the recipients. For
            // e-mail it reads 1001, 1003, 1002. The Return on the last text is not followed by a
            // note; it is there to show that even this one leaves the dialog open.
            for (std::size_t i = 0; i < road.order.size(); ++i) {
                focus.push_back(platform::ui::controlId(dialog->focusWidget()));
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            }
            EXPECT_TRUE(dialog->isVisible());
            press(dialog, platform::ui::ID_CANCEL);
        });
        movie_(movie_path_.c_str(), road.method, "127.0.0.1", 80, "p", nullptr, nullptr, nullptr);
        EXPECT_EQ(focus, road.order);
    }
}

// The send's window: Cancel stops a send the server has stalled; the send
// answers 0 and shows nothing.
TEST_F(DeliverExportsTest, SendWindowCancelStopsTheTransfer) {
    // 16 MiB is more than the usual socket buffers take in, so the send is still under way when
    // Cancel comes.
    std::ofstream(movie_path_, std::ios::binary) << std::string(16u << 20, 'w');
    loopback::SmtpServer server("250 OK", true);
    const std::string conf_folder = home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin";
    std::filesystem::create_directories(conf_folder);
    std::ofstream(conf_folder + "/ZEPHYRA!.conf")
        << "[Mail]\nSmtpServer=127.0.0.1\nSmtpPort=" << server.port() << "\nSmtpSecurity=0\nSender=me@here\n";
    bool shown = false;
    uitest::whenModal([&](QWidget* window) {
        auto* progress = qobject_cast<QProgressDialog*>(window);
        shown = progress != nullptr;
        // If the window is no progress dialog, nothing is cancelled and shown stays false, which
        // fails the test below.
        QTimer::singleShot(300, window, [progress] {
            if (progress) progress->cancel();
        });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MAPIToolsSendMail("t", "s", "a@x", 0, movie_path_.c_str()), 0);
    // The bound shows that Cancel ended the send, not a long network timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(shown);
    // A cancelled send is not reported as an error, unlike the refused recipient in the mail test,
    // which brings two boxes.
    EXPECT_TRUE(boxes_.empty());
}

// Cancel while the upload's conversion runs: the conversion stops at its
// next report, the dialog waits for the worker, nothing reaches the server.
TEST_F(DeliverExportsTest, UploadCancelWhileConvertingSendsNothing) {
    loopback::HttpServer server;
    struct Slow {
        IRenderCallback* callback;
        std::string path;
        std::atomic<int> reports{0};
        static int run(void* context) {
            auto* s = static_cast<Slow*>(context);
            // The file exists from the start, so the missing request at the end is due to Cancel
            // and not to a movie that could not be read.
            std::ofstream(s->path, std::ios::binary) << "movie";
            for (int i = 0; i < 2000; ++i) {
                ++s->reports;
                if (s->callback->Progress(static_cast<float>(i), 2000.0f) < 0) return -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return 0;
        }
    } slow{callback_(), movie_path_};
    uitest::whenModal([&](QWidget* dialog) {
        setText(dialog, 1001, "a@x");
        setText(dialog, 1004, "me@y");
        press(dialog, 1008);
        QTimer::singleShot(50, dialog, [dialog] { press(dialog, platform::ui::ID_CANCEL); });
    });
    // slow lives on this stack frame and the conversion uses it, so the call must not return
    // before the conversion has ended.
    EXPECT_EQ(movie_(movie_path_.c_str(), 1, "127.0.0.1", server.port(), "up", nullptr, Slow::run, &slow), 1);
    EXPECT_LT(slow.reports.load(), 2000);
    // Gives a request sent by mistake time to arrive; without the pause the list could be empty
    // merely because it was read too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
