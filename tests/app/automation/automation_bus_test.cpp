// The automation objects as a client meets them: a private bus started by
// the test (dbus-daemon on a temporary address), the program (offscreen)
// registered there, driven from a second connection and, for some roads,
// from gdbus.
#include "app/automation/automation_bus.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "moviemaker/entry/client_exports.h"
#include "app/automation/back_door.h"
#include "app/automation/interface.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/model/session/session.h"
#include "engine/model/session/render_callback.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/text/text_ops.h"
#include "engine/foundation/core/vl_path.h"
#include "support/picture_pixels.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"
#include "platform/profile.h"
#include "platform/ui/message_map.h"
#include "support/ui/effect_walk.h"
#include "support/ui/program_test.h"

namespace {

using namespace uitest;
using app::automation::BUS_NAME;
using app::automation::FACTORY_INTERFACE;
using app::automation::FACTORY_PATH;
using app::automation::INTERFACE_NAME;

// The standard D-Bus interface for properties. property() and setProperty() send its Get and Set
// calls, so the tests read and write the object's properties as an outside client would, through
// the bus and not through the C++ object.
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";

// A private bus for one test: dbus-daemon on a socket in a temporary
// folder, ended with the test.
class PrivateBus {
public:
    // Writes the configuration, starts the daemon on it and reads back the address the daemon
    // prints. A failure at any of these steps leaves address_ empty and raises nothing here; the
    // fixtures' SetUp turns an empty address into a test failure, so a new user of this class has
    // to make the same check.
    PrivateBus() {
        // The file name is joined straight to folder_.path(), so the path has to end in a slash.
        // The socket name "bus" and the files the tests make rely on the same rule.
        const std::string config = folder_.path() + "bus.conf";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the daemon is started on it. The policy lets any connection
        // own any name and send to any destination, so the program can register its service name
        // without further set-up.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << folder_.path()
                              << "bus</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // The bus ends with this process, even when a failing check ends it.
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // With --nofork the daemon stays the direct child of this process, so that terminate(),
        // kill() and the death signal set above reach the bus itself and not a parent that has
        // already left. --print-address=1 makes it write its address to descriptor 1, its standard
        // output, where the constructor reads it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return;
        QElapsedTimer clock;
        // The wait goes on in slices of 100 ms until a whole line has come, for at most 5 seconds.
        // If none comes, what readLine gives below is trimmed and taken as the address, and with
        // no output at all that is an empty string.
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 5000) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Asks the daemon to end, gives it 3 seconds and then kills it. The last wait reaps the child,
    // so that the QProcess is not destroyed while its process still runs.
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        daemon_.waitForFinished(1000);
    }
    const QString& address() const { return address_; }

private:
    // Declared before daemon_ and therefore destroyed after it: the folder with the socket and the
    // configuration outlives the process that uses them.
    TempFolder folder_;
    QProcess daemon_;
    QString address_;
};

// A call's answer, waited for while the program's events run.
QDBusMessage waitFor(QDBusPendingCall call) {
    // In the fixture that starts the program inside the test, the program answers calls from the
    // event loop of this same thread. A plain blocking wait would keep it from ever seeing the
    // call, so events are run in slices of 5 ms until the answer is there or 30 seconds have
    // passed.
    QElapsedTimer clock;
    clock.start();
    while (!call.isFinished() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Returns at once when the loop saw the answer. A call still pending after the 30 seconds is
    // waited for here without events until its own timeout, 60 seconds for calls made through
    // call(), and the reply is then an error message and no exception.
    call.waitForFinished();
    return call.reply();
}

// The dimensions and bytes of a "(auay)" variant.
struct OutArray {
    // The sizes run from the outermost to the innermost, and the last one counts bytes, not
    // pixels, with the padding of a row included. A thumbnail of 160 x 60 at 4 bytes a pixel is
    // {60, 640}; a run of plain bytes has one size, its length.
    std::vector<std::uint32_t> dims;
    QByteArray bytes;
};
// Unpacks one returned array: the reply's argument is a D-Bus variant, in it lies a structure, and
// the structure holds the list of sizes followed by the bytes. The two have to be read in that
// order, as a QDBusArgument is a stream that moves forward with each read.
OutArray outArray(const QVariant& value) {
    OutArray out;
    QVariant inner = value.value<QDBusVariant>().variant();
    // The const matters: QDBusArgument has two overloads of beginStructure and endStructure, and
    // the const ones read while the others write. Without it the calls below would try to build a
    // structure in an argument that is there to be read.
    const QDBusArgument arg = inner.value<QDBusArgument>();
    arg.beginStructure();
    QList<uint> dims;
    arg >> dims;
    arg >> out.bytes;
    arg.endStructure();
    for (uint d : dims) out.dims.push_back(d);
    return out;
}
// The signals the client receives, in order.
class SignalCatcher : public QObject {
    Q_OBJECT
public:
    // Whole messages are kept, so a test can unpack the arguments later, after the call that
    // caused the signals has returned. Nothing empties the lists; a test that triggers signals
    // twice has to remember the size in between.
    std::vector<QDBusMessage> frames, library_files;
public Q_SLOTS:
    // A slot that takes the QDBusMessage itself is given the signal with whatever arguments it
    // carries, so the connection does not depend on their types. It runs while the test processes
    // events, which is why the tests loop on processEvents before they count.
    void onFrame(const QDBusMessage& message) { frames.push_back(message); }
    void onLibraryFile(const QDBusMessage& message) { library_files.push_back(message); }
};

// The outer QDBusVariant gives the argument the D-Bus type "variant" that the members expect; the
// byte array alone would be sent as "ay" and change the signature of the call.
QVariant bytesIn(const QByteArray& bytes) { return QVariant::fromValue(QDBusVariant(QVariant(bytes))); }
// A variant that holds the integer 0 where a byte array could stand. The signature of the call
// remains right, so the call reaches the member, which then sees that it was given no bytes.
QVariant noArray() { return QVariant::fromValue(QDBusVariant(QVariant(0))); }

// Runs the program inside the test's own process, on the private bus, and gives each test one
// object made through the factory. A test can therefore call over the bus with method() and
// property() and then look straight at application(), frame(), theSession or object() to see what
// the call did.
class AutomationBusTest : public WholeProgramTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        // Has to come before startProgram: the program registers on the session bus, and this
        // variable says which bus that is. Set later, the program would look for the desktop's own
        // bus or find none.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        ASSERT_TRUE(startProgram());
        ASSERT_NE(application()->automation(), nullptr);
        // A connection of its own with its own unique name on the bus, so that calls really travel
        // through the daemon. The name "test-client" is the key under which Qt keeps the
        // connection, and TearDown needs it to close it.
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_.address(), QStringLiteral("test-client")));
        ASSERT_TRUE(client_->isConnected());
        // Each test starts with this one object, which is why the tests expect an objectCount() of
        // 1 at rest and 2 while a second object lives.
        object_ = createObject();
        ASSERT_FALSE(object_.isEmpty());
    }
    // The handle goes first, then the named connection, then the program, while the bus is still
    // there for all of them: bus_ is a member and ends with the fixture, after TearDown. The
    // variable is changed last, so that nothing that runs later picks up the address of a bus that
    // has ended.
    void TearDown() override {
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
        WholeProgramTest::TearDown();
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    // Sends one call and waits for its answer, through client_ unless another connection is given.
    // A refusal comes back as a message of type ErrorMessage, so a caller that expects one looks
    // at type() or errorName(). Since objects belong to the connection that made them, a test with
    // two clients passes the owner's connection.
    QDBusMessage call(const QString& path, const char* interface, const char* member, const QList<QVariant>& args = {},
                      QDBusConnection* through = nullptr) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QLatin1String(BUS_NAME), path, QLatin1String(interface), QLatin1String(member));
        message.setArguments(args);
        return waitFor((through ? through : client_.get())->asyncCall(message, 60000));
    }
    QDBusMessage method(const char* member, const QList<QVariant>& args = {}) {
        return call(object_, INTERFACE_NAME, member, args);
    }
    // Asks the factory for a new object and returns its path, or an empty string when the factory
    // refuses. The object belongs to the connection that sent the call, so the one passed in
    // "through" decides whose departure ends it.
    QString createObject(QDBusConnection* through = nullptr) {
        const QDBusMessage reply =
            call(QLatin1String(FACTORY_PATH), FACTORY_INTERFACE, "CreateObject", {QLatin1String(INTERFACE_NAME)}, through);
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    // Get answers with a single variant, so the value has to be taken out of a QDBusVariant before
    // it can be converted. Structures such as AviOption are still packed in a further variant,
    // which outArray() opens.
    QVariant property(const char* name) {
        const QDBusMessage reply = call(object_, PROPERTIES, "Get", {QLatin1String(INTERFACE_NAME), QLatin1String(name)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Set takes the interface, the name and a variant. A normal reply says that the call was
    // accepted, not that the value changed: AppDir, AviOption and a WorkingDir that does not exist
    // all answer normally and keep what they had. The tests therefore read the property back.
    QDBusMessage setProperty(const char* name, const QVariant& value) {
        return call(object_, PROPERTIES, "Set",
                    {QLatin1String(INTERFACE_NAME), QLatin1String(name), QVariant::fromValue(QDBusVariant(value))});
    }
    // What a command-line client gets: gdbus's output, the program's events
    // running meanwhile.
    QString gdbus(const QStringList& args) {
        // The arguments begin with gdbus's subcommand, such as "introspect" or "call", and the
        // address is slotted in right after it, because gdbus takes its options behind the
        // subcommand. The list must not be empty, as front() is taken from it.
        QProcess process;
        process.start(QStringLiteral("gdbus"), QStringList{args.front(), QStringLiteral("--address"), bus_.address()} +
                                                    args.mid(1));
        QElapsedTimer clock;
        clock.start();
        // The program that gdbus talks to lives in this process, so its events have to run while
        // gdbus waits for the answer. Waiting for gdbus alone would leave both sides waiting for
        // each other until the time ran out.
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process.waitForFinished(5);
        }
        // The error output is joined on, so that a failed check that prints this text also shows
        // why gdbus refused.
        return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
    }
    // The C++ object behind object_, looked up afresh at each call. It gives the tests the state
    // that has no property on the bus, such as slideImagePath, slideRect and backgroundStore().
    app::automation::CInterface* object() const { return application()->automation()->objectAt(object_); }
    // Makes a picture through the table of the back door and not over the bus, because NewPicture
    // on the bus answers an empty string and opens nothing, while here the name is needed for the
    // later calls. The new picture is the current one, and 0x204080 fills it.
    std::string newPicture(std::int32_t w, std::int32_t h) {
        std::string name;
        app::automation::CBackDoor* door = static_cast<app::automation::CBackDoor*>(g_pBackDoor);
        EXPECT_EQ(door->table->NewPicture(door, &name, w, h, 0x204080), 0);
        settle();
        return name;
    }

    PrivateBus bus_;
    TempFolder folder_;
    std::unique_ptr<QDBusConnection> client_;
    QString object_;
};

TEST_F(AutomationBusTest, TheFactoryListsTheTableInIdOrderAndObjectsLiveWithTheirClients) {
    // The interface's members in id order, as gdbus reads them.
    const QString listing = gdbus({QStringLiteral("introspect"), QStringLiteral("--dest"), QLatin1String(BUS_NAME),
                                   QStringLiteral("--object-path"), object_});
    ASSERT_TRUE(listing.contains(QLatin1String(INTERFACE_NAME))) << listing.toStdString();
    // gdbus lists the methods, then the signals, then the properties: each
    // kind in table order.
    qsizetype method_at = 0, property_at = 0;
    // Two positions walk through the listing, one for methods and one for properties. Each name is
    // looked for from the place where the last one of its kind was found, so a member that is
    // listed earlier than the table says is not found and fails the test.
    for (const auto& member : app::automation::dispatchTable()) {
        qsizetype& at = member.property ? property_at : method_at;
        // The space in front keeps a name from matching the tail of a longer one, and the
        // character after it ends it: "(" for a method, " =" for a property with its value. A
        // property listed without a value ends in ";", hence the second search.
        const QString name = QLatin1Char(' ') + QLatin1String(member.name);
        qsizetype found = listing.indexOf(name + (member.property ? QStringLiteral(" =") : QStringLiteral("(")), at);
        if (found < 0 && member.property) found = listing.indexOf(name + QStringLiteral(";"), at);
        EXPECT_GE(found, at) << member.id << " " << member.name;
        // A member that was not found leaves the position alone, so one fault is reported once and
        // does not make the members after it fail too.
        if (found >= 0) at = found;
    }
    // The last property has to lie behind the last method. This confirms the assumption on which
    // the two separate positions rest.
    EXPECT_GT(property_at, method_at);
    EXPECT_TRUE(listing.contains(QStringLiteral("OnFrame("))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("{9CD24E11-DA63-11D3-B528-0060083EE480}")));
    // Every CreateObject a new object; Release ends one.
    const QString second = createObject();
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, object_);
    EXPECT_EQ(application()->automation()->objectCount(), 2u);
    EXPECT_EQ(call(second, INTERFACE_NAME, "Release").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(application()->automation()->objectCount(), 1u);
    // The path of a released object answers with an error, so a client that holds on to an old
    // path cannot reach another object by accident.
    EXPECT_EQ(call(second, INTERFACE_NAME, "Initialize", {1}).type(), QDBusMessage::ErrorMessage);
    // Another kind is refused.
    EXPECT_EQ(call(QLatin1String(FACTORY_PATH), FACTORY_INTERFACE, "CreateObject", {QStringLiteral("Nothing.Here")})
                  .errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    // A client that leaves the bus takes its objects with it.
    {
        // The end of the block destroys this handle but not the connection, which Qt keeps under
        // its name until disconnectFromBus is called below. So the count of 2 holds inside the
        // block, and the departure happens at one known point.
        QDBusConnection other = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("leaving-client"));
        ASSERT_FALSE(createObject(&other).isEmpty());
        EXPECT_EQ(application()->automation()->objectCount(), 2u);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("leaving-client"));
    QElapsedTimer clock;
    clock.start();
    // The program hears from the bus that a client has left, and that message has to be delivered
    // by the event loop first. The count therefore falls some time after the disconnect, and the
    // loop gives it up to 10 seconds.
    while (application()->automation()->objectCount() != 1u && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(application()->automation()->objectCount(), 1u);
    // Every member of the table is built: a call without its arguments is
    // refused for its signature.
    EXPECT_EQ(method("GetLibReplaceInfo").errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    // A wrong signature is refused, not guessed.
    EXPECT_EQ(method("CloseDoc", {1}).errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, PropertiesRoundAsTheTableSaysAndReachThePanel) {
    // The length is kept to one decimal: 2.34 is read back as 2.3, both over the bus and in the
    // key frame panel. The pause of the loop below loses its fraction without rounding, so that
    // 1.9 becomes 1.0 and not 2.0.
    EXPECT_EQ(setProperty("AnimLength", 2.34).type(), QDBusMessage::ReplyMessage);
    EXPECT_NEAR(property("AnimLength").toDouble(), 2.3, 1e-6);
    EXPECT_NEAR(frame()->keyframeDlg()->length(), 2.3f, 1e-6);
    EXPECT_EQ(setProperty("LoopPause", 1.9).type(), QDBusMessage::ReplyMessage);
    EXPECT_DOUBLE_EQ(property("LoopPause").toDouble(), 1.0);
    EXPECT_EQ(setProperty("FrameRate", 12).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(property("FrameRate").toInt(), 12);
    EXPECT_EQ(setProperty("LoopOn", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(property("LoopOn").toBool());
    // Switching the loop on also enables the panel's control for the pause, so the property goes
    // through to the dialog and is not just a stored value.
    EXPECT_TRUE(frame()->keyframeDlg()->control(app::dialogs::IDC_PAUSE_LOOP)->isEnabled());
    EXPECT_EQ(property("Attributions").toInt(), 24);
    EXPECT_EQ(setProperty("Attributions", 7).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(application()->profile()->readInt("GlimmoraDlg", "QVXDlgAttribs", 0), 7);
    const QString app_dir = property("AppDir").toString();
    EXPECT_TRUE(app_dir.endsWith(QLatin1Char('/'))) << app_dir.toStdString();
    // The call is answered like a successful one, yet the directory stays what it was. A client
    // cannot tell from the reply that AppDir is fixed; it has to read the property again.
    EXPECT_EQ(setProperty("AppDir", QStringLiteral("/elsewhere/")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(property("AppDir").toString(), app_dir);
    // Kind 5 reads "BrakmorDlg"; its Terminate writes the subfolders to
    // "GlimmoraDlg" and the folders to the session.
    platform::Profile* profile = application()->profile();
    // These entries have to be in the profile before Initialize is called below, since that is
    // when the object reads them. The values differ from each other so that a mix-up between the
    // two libraries, or between folder and subfolder, would show.
    profile->writeString("BrakmorDlg", "LensLibDir", "/lens/");
    profile->writeString("BrakmorDlg", "AnimationLibDir", "/anim/");
    profile->writeString("BrakmorDlg", "LensLibSubdir", "ls");
    profile->writeString("BrakmorDlg", "AnimLibSubdir", "as");
    EXPECT_TRUE(method("Initialize", {0x0105}).arguments().value(0).toBool());
    EXPECT_EQ(property("LensLibDir").toString(), QStringLiteral("/lens/"));
    EXPECT_EQ(property("AnimLibSubdir").toString(), QStringLiteral("as"));
    // Changing one subfolder between Initialize and Terminate separates the two sections of the
    // profile: afterwards "GlimmoraDlg" holds "new-ls", while "BrakmorDlg" still holds the "ls"
    // that was read at the start.
    EXPECT_EQ(setProperty("LensLibSubdir", QStringLiteral("new-ls")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(method("Terminate").arguments().value(0).toBool());
    EXPECT_EQ(profile->readString("GlimmoraDlg", "LensLibSubdir", ""), "new-ls");
    EXPECT_EQ(profile->readString("GlimmoraDlg", "AnimLibSubdir", ""), "as");
    EXPECT_EQ(profile->readString("BrakmorDlg", "LensLibSubdir", ""), "ls");
    EXPECT_EQ(theSession->lens_lib_dir, "/lens/");
    EXPECT_EQ(theSession->animation_lib_dir, "/anim/");
    // Visible shows and hides the main window (gdbus's road).
    const QString shown = gdbus({QStringLiteral("call"), QStringLiteral("--dest"), QLatin1String(BUS_NAME),
                                 QStringLiteral("--object-path"), object_, QStringLiteral("--method"),
                                 QStringLiteral("org.freedesktop.DBus.Properties.Set"), QLatin1String(INTERFACE_NAME),
                                 QStringLiteral("Visible"), QStringLiteral("<false>")});
    EXPECT_FALSE(frame()->isVisible()) << shown.toStdString();
    EXPECT_FALSE(property("Visible").toBool());
    EXPECT_EQ(setProperty("Visible", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_TRUE(application()->automation()->madeVisible());
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, PictureThumbnailsSizesAndClosingByName) {
    struct Case {
        std::int32_t w, h, tw, th;
    };
    // The thumbnail keeps the proportions and fits in 160 x 120, so the smaller of the two factors
    // wins. 640 x 240 gives 160/640 = 0.25 against 0.5 and becomes 160 x 60; 400 x 600 gives 0.4
    // against 0.2 and becomes 80 x 120; 160 x 120 stays as it is.
    for (const Case& c : {Case{640, 240, 160, 60}, Case{400, 600, 80, 120}, Case{160, 120, 160, 120}}) {
        SCOPED_TRACE(c.w);
        const std::string name = newPicture(c.w, c.h);
        ASSERT_FALSE(name.empty());
        const QDBusMessage size = method("GetDocSize", {QString::fromStdString(name)});
        EXPECT_TRUE(size.arguments().value(0).toBool());
        EXPECT_EQ(size.arguments().value(1).toInt(), c.w);
        EXPECT_EQ(size.arguments().value(2).toInt(), c.h);
        for (std::int32_t bpp : {4, 3}) {
            // The call names no picture: it takes the current one, which is the picture that
            // newPicture made just before. The three numbers are the largest width, the largest
            // height and the bytes for a pixel.
            const QDBusMessage thumb = method("FetchImageThumbnail", {160, 120, bpp});
            ASSERT_TRUE(thumb.arguments().value(0).toBool());
            EXPECT_EQ(thumb.arguments().value(1).toInt(), bpp);
            const OutArray pixels = outArray(thumb.arguments().value(2));
            // Rows are rounded up to a multiple of 4 bytes by adding 3 and clearing the two low
            // bits. At the widths used here nothing is added, as 160 x 3 = 480 and 80 x 3 = 240
            // divide by 4 already; a width of 10 at 3 bytes would go from 30 to 32.
            const std::uint32_t row = (static_cast<std::uint32_t>(c.tw) * bpp + 3) & ~3u;
            EXPECT_EQ(pixels.dims, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.th), row}));
            ASSERT_EQ(pixels.bytes.size(), static_cast<qsizetype>(row) * c.th);
            // The picture's colour (0x204080 is red 0x80, green 0x40, blue
            // 0x20 as a colour reference), blue first.
            EXPECT_EQ(static_cast<std::uint8_t>(pixels.bytes[0]), 0x20);
            EXPECT_EQ(static_cast<std::uint8_t>(pixels.bytes[1]), 0x40);
            EXPECT_EQ(static_cast<std::uint8_t>(pixels.bytes[2]), 0x80);
        }
        // Counted before closing, so the check holds whatever else is open. The second CloseDoc
        // with the same name answers FALSE, since the name no longer stands for a document.
        const std::size_t open = pictureDocuments().size();
        EXPECT_TRUE(method("CloseDoc", {QString::fromStdString(name)}).arguments().value(0).toBool());
        settle();
        EXPECT_EQ(pictureDocuments().size(), open - 1);
        EXPECT_FALSE(method("CloseDoc", {QString::fromStdString(name)}).arguments().value(0).toBool());
    }
    EXPECT_FALSE(method("BeginProgressDisplay", {1, 2, true}).arguments().value(0).toBool());
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, FoldersNamesColourAndAviOptionsReachTheSessionAndTheProfile) {
    // ExportDir: set empty, the data folder's "Export Image/"; a folder
    // without its "/" reads with it.
    EXPECT_EQ(setProperty("ExportDir", QString()).type(), QDBusMessage::ReplyMessage);
    std::string data = theSession->data_dir;
    // The expected folder is built with the same care for the slash as the program takes: one is
    // added when the data folder has none, so that "Export Image/" does not run into the name
    // before it.
    if (data.empty() || data.back() != '/') data += '/';
    EXPECT_EQ(property("ExportDir").toString().toStdString(), data + "Export Image/");
    EXPECT_EQ(theSession->export_image_dir, data + "Export Image/");
    // The folder "out" is not made by the test. The property takes the text as it is given and
    // completes the slash without asking whether the folder exists, unlike WorkingDir further
    // down.
    EXPECT_EQ(setProperty("ExportDir", QString::fromStdString(folder_.path() + "out")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(property("ExportDir").toString().toStdString(), folder_.path() + "out/");
    // UserName and CompanyName live in "General".
    platform::Profile* profile = application()->profile();
    EXPECT_EQ(setProperty("UserName", QStringLiteral("Ada")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(setProperty("CompanyName", QStringLiteral("Tallowin")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(profile->readString("General", "UserName", ""), "Ada");
    // The key in the profile is "Company" although the property is called CompanyName. Anything
    // that reads the profile directly has to use the shorter key.
    EXPECT_EQ(profile->readString("General", "Company", ""), "Tallowin");
    // Written behind the object's back to show that UserName is read from the profile at each Get
    // and not from a copy made when it was set.
    profile->writeString("General", "UserName", "Grace");
    EXPECT_EQ(property("UserName").toString(), QStringLiteral("Grace"));
    EXPECT_EQ(property("CompanyName").toString(), QStringLiteral("Tallowin"));
    // HostBgColor: the low byte is red; the session holds its own colour.
    for (const auto& [value, r, g, b] : {std::tuple{255, 1.0f, 0.0f, 0.0f}, std::tuple{0x00FF0000, 0.0f, 0.0f, 1.0f},
                                         std::tuple{0x00008000, 0.0f, 128.0f / 255.0f, 0.0f}}) {
        EXPECT_EQ(setProperty("HostBgColor", value).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(property("HostBgColor").toInt(), value);
        COLOR* host = nullptr;
        theSession->viewHostBgColor(&host);
        ASSERT_NE(host, nullptr);
        // The components start at -1, which no colour has, so a call that leaves them unfilled
        // cannot pass by chance.
        float hr = -1, hg = -1, hb = -1;
        host->getRGB(&hr, &hg, &hb);
        EXPECT_FLOAT_EQ(hr, r) << value;
        EXPECT_FLOAT_EQ(hg, g) << value;
        EXPECT_FLOAT_EQ(hb, b) << value;
    }
    // UseBackgroundFlag is the session's word.
    EXPECT_TRUE(property("UseBackgroundFlag").toBool());
    EXPECT_EQ(setProperty("UseBackgroundFlag", false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(theSession->viewUseBackgroundFlag(), FALSE);
    EXPECT_FALSE(property("UseBackgroundFlag").toBool());
    // Sets the flag from the session's side, after it was cleared from the bus. Both directions
    // have to agree, and the session is left with the value it had at the start of this part.
    theSession->setUseBackgroundFlag(TRUE);
    EXPECT_TRUE(property("UseBackgroundFlag").toBool());
    // AviOption: the writer's 64-byte record, its size first and 'msvc' at 16.
    const OutArray avi = outArray(property("AviOption"));
    ASSERT_EQ(avi.bytes.size(), 64);
    EXPECT_EQ(avi.dims, std::vector<std::uint32_t>{64});
    // The size is a 32-bit number with its low byte first, so 64 shows as the byte 64 followed by
    // three zero bytes.
    EXPECT_EQ(static_cast<std::uint8_t>(avi.bytes[0]), 64);
    EXPECT_EQ(avi.bytes.mid(1, 3), QByteArray(3, 0));
    EXPECT_EQ(avi.bytes.mid(16, 4), QByteArray("msvc"));
    EXPECT_EQ(avi.bytes.mid(8, 4), QByteArray(4, 0)) << "the pointer fields are 0";
    EXPECT_EQ(setProperty("AviOption", bytesIn(QByteArray(64, 1))).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(outArray(property("AviOption")).bytes, avi.bytes) << "a set is ignored";
    // WorkingDir: the process's folder; a missing one leaves it.
    const std::filesystem::path was = std::filesystem::current_path();
    EXPECT_EQ(property("WorkingDir").toString().toStdString(), was.string());
    EXPECT_EQ(setProperty("WorkingDir", QString::fromStdString(folder_.path() + "missing")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(std::filesystem::current_path(), was);
    std::filesystem::create_directory(folder_.path() + "work");
    EXPECT_EQ(setProperty("WorkingDir", QString::fromStdString(folder_.path() + "work")).type(),
              QDBusMessage::ReplyMessage);
    // The system reports the working folder with symbolic links resolved, so the expected path is
    // made canonical too. Without that the check would fail wherever the temporary folder is
    // reached through a link.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder_.path() + "work"));
    EXPECT_EQ(property("WorkingDir").toString().toStdString(), std::filesystem::current_path().string());
    std::filesystem::current_path(was);
    EXPECT_TRUE(modalsAsExpected());
}

// The background store's pixels as A, R, G, B.
std::vector<std::uint8_t> storeArgb(PIX_STORE* store, std::int32_t* w, std::int32_t* h) {
    // The size is taken from the store's own box, and an empty box counts as 0 x 0. In that case
    // the function returns before the store is opened, and the caller gets an empty vector with
    // both sizes at 0.
    BBOX box;
    store->viewBBox(&box);
    *w = box.isEmpty() ? 0 : box.viewWidth();
    *h = box.isEmpty() ? 0 : box.viewHeight();
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(*w) * *h * 4);
    if (argb.empty()) return argb;
    // The pixels are copied between open and close, and both calls are given the same argument.
    // The buffer was sized above to width x height x 4 bytes, with no padding between the rows.
    store->open(FALSE);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(argb.data()), TRUE);
    store->close(FALSE);
    return argb;
}

TEST_F(AutomationBusTest, BackgroundsCutTheImageAndGiveTheHostItsAverageColour) {
    // One colour: the cut's average is that colour, the slide goes beside
    // the file.
    image_io::Image plain;
    plain.width = 5;
    plain.height = 4;
    plain.rgba.resize(5 * 4 * 4);
    for (std::size_t i = 0; i < plain.rgba.size(); i += 4) {
        plain.rgba[i] = 10;
        plain.rgba[i + 1] = 20;
        plain.rgba[i + 2] = 30;
        plain.rgba[i + 3] = 255;
    }
    const std::string plain_file = folder_.path() + "plain.png";
    ASSERT_TRUE(image_io::savePng(plain_file, plain).ok());
    // After the empty picture argument come left 1, top 1, width 3 and height 2 of the cut, three
    // zeros and the file. As the first argument holds no bytes, the image is taken from the file
    // named last.
    const QDBusMessage set = method("SetupBackground", {noArray(), 1, 1, 3, 2, 0, 0, 0, QString::fromStdString(plain_file)});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    EXPECT_TRUE(set.arguments().value(0).toBool());
    // Shifts bind tighter than the bar, so this is red 10 in the low byte, green 20 in the second
    // and blue 30 in the third. The sum is 10 + 5120 + 1966080 = 1971210.
    EXPECT_EQ(property("HostBgColor").toInt(), 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(object()->slideImagePath, folder_.path() + "PictureSlideA.jpg");
    EXPECT_EQ(std::vector<std::int32_t>(object()->slideRect, object()->slideRect + 4),
              (std::vector<std::int32_t>{1, 1, 3, 2}));
    PIX_STORE* store = object()->backgroundStore();
    ASSERT_NE(store, nullptr);
    // The object and the session point to the same store: the background lies in slot 0 of the
    // session and is not copied there. Terminate, further down, has to empty both places.
    EXPECT_EQ(theSession->viewSlot(0), store);
    std::int32_t w = 0, h = 0;
    std::vector<std::uint8_t> got = storeArgb(store, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (std::size_t i = 0; i < got.size(); i += 4)
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + i, got.begin() + i + 4), (std::vector<std::uint8_t>{255, 10, 20, 30}));
    // From a file: the whole image, pixel for pixel; the mean rounded.
    image_io::Image varied;
    varied.width = 4;
    varied.height = 3;
    varied.rgba.resize(4 * 3 * 4);
    // Red depends on the column, green on the row and blue on both, so a swap of channels, a
    // mirrored row or a shift by one pixel changes the bytes. All values fit in a byte; the
    // largest is 2 x 100 + 1 = 201.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            std::uint8_t* p = varied.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 50);
            p[1] = static_cast<std::uint8_t>(y * 100 + 1);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = 255;
        }
    const std::string varied_file = folder_.path() + "varied.png";
    ASSERT_TRUE(image_io::savePng(varied_file, varied).ok());
    EXPECT_TRUE(method("SetupBackgroundFromFile", {QString::fromStdString(varied_file)}).arguments().value(0).toBool());
    store = object()->backgroundStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(theSession->viewSlot(0), store);
    got = storeArgb(store, &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    std::uint32_t sums[3] = {0, 0, 0};
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* want = varied.row(y) + x * 4;
            const std::uint8_t* have = got.data() + (y * 4 + x) * 4;
            EXPECT_EQ(have[0], 255);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(have[1 + c], want[c]) << x << "," << y << " channel " << c;
                sums[c] += want[c];
            }
        }
    // Adding half of the 12 pixels before dividing rounds to the nearest whole number. Red sums to
    // 900 and gives 75, green to 1212 and gives 101, blue to 30, which is 2.5 a pixel and becomes
    // 3. Plain division would give a blue of 2.
    const auto mean = [&](int c) { return static_cast<std::int32_t>((sums[c] + 6) / 12); };
    EXPECT_EQ(property("HostBgColor").toInt(), mean(0) | mean(1) << 8 | mean(2) << 16);
    // An unread file: SetupBackground TRUE, SetupBackgroundFromFile FALSE,
    // the background kept.
    const std::string missing = folder_.path() + "missing.png";
    EXPECT_TRUE(method("SetupBackground", {noArray(), 0, 0, 2, 2, 0, 0, 0, QString::fromStdString(missing)})
                    .arguments().value(0).toBool());
    EXPECT_FALSE(method("SetupBackgroundFromFile", {QString::fromStdString(missing)}).arguments().value(0).toBool());
    // The pointer is compared, not the content: neither of the two failed calls may put a new
    // store in place of the one taken from the varied image. The different answers above, TRUE and
    // FALSE, are part of what clients see.
    EXPECT_EQ(object()->backgroundStore(), store);
    // Terminate takes the background out of the session.
    EXPECT_TRUE(method("Terminate").arguments().value(0).toBool());
    EXPECT_EQ(object()->backgroundStore(), nullptr);
    EXPECT_EQ(theSession->viewSlot(0), nullptr);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, OpenPictureAnswersTheStoreAndNewPictureNothing) {
    image_io::Image picture;
    picture.width = 6;
    picture.height = 4;
    picture.rgba.assign(6 * 4 * 4, 0);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 6; ++x) {
            std::uint8_t* p = picture.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 40);
            p[1] = static_cast<std::uint8_t>(y * 60);
            p[2] = 7;
            p[3] = 255;
        }
    const std::string file = folder_.path() + "opened.png";
    ASSERT_TRUE(image_io::savePng(file, picture).ok());
    const std::size_t open = pictureDocuments().size();
    const QDBusMessage reply = method("OpenPicture", {QString::fromStdString(file)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    settle();
    EXPECT_EQ(pictureDocuments().size(), open + 1);
    PICTURE* current = nullptr;
    theSession->viewCurrentPicture(&current);
    ASSERT_NE(current, nullptr);
    // The name under which the automation knows a picture. OpenPicture answers this name and not
    // the path of the file it was given, and GetDocSize, CloseDoc and the others take it.
    const std::string store = app::automation::pictureName(current);
    EXPECT_FALSE(store.empty());
    EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), store);
    EXPECT_EQ(object()->lastPicturePath, file);
    std::int32_t w = 0, h = 0;
    const QDBusMessage size = method("GetDocSize", {QString::fromStdString(store)});
    w = size.arguments().value(1).toInt();
    h = size.arguments().value(2).toInt();
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    // Asked here and not at the end of the test, because the unreadable file that follows makes
    // the program show a message which the test does not announce with expectModal.
    EXPECT_TRUE(modalsAsExpected());
    // A file that cannot be read answers "" and still remembers the path
    // (the program's own message about the file is closed unanswered).
    const std::string bad = folder_.path() + "not-a-picture.png";
    std::ofstream(bad) << "garbage";
    const QDBusMessage refused = method("OpenPicture", {QString::fromStdString(bad)});
    settle();
    EXPECT_EQ(refused.arguments().value(0).toString(), QString());
    EXPECT_EQ(object()->lastPicturePath, bad);
    EXPECT_EQ(method("NewPicture", {100, 80, 0xFFFFFF}).arguments().value(0).toString(), QString());
    // One document more than at the start: the PNG that could be read. Neither the unreadable file
    // nor NewPicture over the bus has left a document behind.
    EXPECT_EQ(pictureDocuments().size(), open + 1);
}

// A PNG of w x h whose pixels tell their place.
std::string placePng(const std::string& file, std::uint32_t w, std::uint32_t h) {
    image_io::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            // The colours give the position away: red is x * 30 + 5 and green y * 40 + 3, with
            // blue fixed at 99. A byte holds this up to column 8 (245) and row 6 (243); a larger
            // picture would wrap round and no longer tell its pixels apart so simply.
            p[0] = static_cast<std::uint8_t>(x * 30 + 5);
            p[1] = static_cast<std::uint8_t>(y * 40 + 3);
            p[2] = 99;
            p[3] = 255;
        }
    EXPECT_TRUE(image_io::savePng(file, image).ok());
    return file;
}

TEST_F(AutomationBusTest, SourceSlotsRecentPathsAndTheRecentSourcesFile) {
    const std::string png = placePng(folder_.path() + "source.png", 6, 4);
    // SetSrcImage names the slot; "" clears it; a slot outside 0-9 is refused.
    EXPECT_TRUE(method("SetSrcImage", {QVariant::fromValue(qint16(2)), QString::fromStdString(png)}).arguments().value(0).toBool());
    // The slot number is used unchanged as an index from 0. The name is a pointer and is null for
    // a slot that holds nothing, so it has to be checked before a string is made from it.
    SRC_PICTURE* slot = theSession->viewSrcSlot(2);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->viewName(), nullptr);
    EXPECT_EQ(std::string(slot->viewName()), png);
    EXPECT_EQ(slot->viewTag(), -1);
    const QDBusMessage name = method("GetSrcFileName", {QVariant::fromValue(qint16(2))});
    EXPECT_TRUE(name.arguments().value(0).toBool());
    EXPECT_EQ(name.arguments().value(1).toString().toStdString(), png);
    // With a slot number in range and an empty name, the size is that of the slot's file. With -1
    // as the slot, further down, the file named in the call is measured instead.
    const QDBusMessage size = method("GetImageSize", {QVariant::fromValue(qint16(2)), QString()});
    EXPECT_TRUE(size.arguments().value(0).toBool());
    EXPECT_EQ(size.arguments().value(1).toInt(), 6);
    EXPECT_EQ(size.arguments().value(2).toInt(), 4);
    EXPECT_TRUE(method("SetSrcImage", {QVariant::fromValue(qint16(2)), QString()}).arguments().value(0).toBool());
    EXPECT_EQ(theSession->viewSrcSlot(2)->viewName(), nullptr);
    // GetSourceImage not exact: a picture under half the request at scale
    // 2.0 (12 x 8, resampled: the constant blue stays, the others rise
    // across); an empty name clears the slot.
    const QDBusMessage got = method("GetSourceImage", {QVariant::fromValue(qint16(4)), QString::fromStdString(png), 20, 20, false});
    ASSERT_TRUE(got.arguments().value(0).toBool()) << got.errorMessage().toStdString();
    EXPECT_EQ(std::string(theSession->viewSrcSlot(4)->viewName()), png);
    // These two are the size of the picture itself, 6 x 4, and not of the image sent along, which
    // is 12 x 8. A client needs both to know the scale.
    EXPECT_EQ(got.arguments().value(2).toInt(), 6);
    EXPECT_EQ(got.arguments().value(3).toInt(), 4);
    const OutArray doubled = outArray(got.arguments().value(1));
    ASSERT_EQ(doubled.dims, (std::vector<std::uint32_t>{8, 48}));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            // Pixels lie blue first, in rows of 12 x 4 = 48 bytes. p[-4 + 2] is therefore the red
            // of the pixel to the left and p[-48 + 1] the green of the pixel above. Equal
            // neighbours are allowed, as doubling may repeat a value.
            const auto* p = reinterpret_cast<const std::uint8_t*>(doubled.bytes.constData()) + y * 48 + x * 4;
            EXPECT_EQ(p[0], 99) << x << "," << y;
            if (x > 0) EXPECT_GE(p[2], p[-4 + 2]) << x << "," << y;
            if (y > 0) EXPECT_GE(p[1], p[-48 + 1]) << x << "," << y;
        }
    {
        const auto* first = reinterpret_cast<const std::uint8_t*>(doubled.bytes.constData());
        const auto* last = first + 7 * 48 + 11 * 4;
        // The loop above would also accept an image of one colour. Comparing the first pixel with
        // the last one, at row 7 and column 11, makes sure that red and green really rise.
        EXPECT_LT(first[2], last[2]);
        EXPECT_LT(first[1], last[1]);
    }
    EXPECT_TRUE(method("GetSourceImage", {QVariant::fromValue(qint16(4)), QString(), 20, 20, false}).arguments().value(0).toBool());
    EXPECT_EQ(theSession->viewSrcSlot(4)->viewName(), nullptr);
    EXPECT_FALSE(method("SetSrcImage", {QVariant::fromValue(qint16(10)), QString::fromStdString(png)}).arguments().value(0).toBool());
    EXPECT_FALSE(method("GetSrcFileName", {QVariant::fromValue(qint16(-1))}).arguments().value(0).toBool());
    EXPECT_TRUE(method("GetSrcUpdateMethod", {QVariant::fromValue(qint16(0))}).arguments().value(0).toBool());
    // GetImageSize of a file outside the slots; a missing one is 0 x 0.
    for (const auto& [file, w, h] : {std::tuple{png, 6, 4}, std::tuple{folder_.path() + "missing.png", 0, 0}}) {
        const QDBusMessage got = method("GetImageSize", {QVariant::fromValue(qint16(-1)), QString::fromStdString(file)});
        EXPECT_TRUE(got.arguments().value(0).toBool()) << file;
        EXPECT_EQ(got.arguments().value(1).toInt(), w) << file;
        EXPECT_EQ(got.arguments().value(2).toInt(), h) << file;
    }
    // Recent paths: the count stops at the first empty entry.
    for (int i : {0, 1, 3}) EXPECT_TRUE(method("SetRecentImagePath", {QVariant::fromValue(qint16(i)), QStringLiteral("/r%1.png").arg(i)}).arguments().value(0).toBool());
    EXPECT_FALSE(method("SetRecentImagePath", {QVariant::fromValue(qint16(10)), QStringLiteral("/x.png")}).arguments().value(0).toBool());
    const QDBusMessage count = method("GetNumberOfRecentImages");
    // Entries 0, 1 and 3 were set and 2 was left empty, so the count is 2 and entry 3 is not
    // reached. The second value, 10, is the number of places there are, which fits the refusal of
    // index 10 above.
    EXPECT_EQ(count.arguments().value(0).value<qint16>(), 2);
    EXPECT_EQ(count.arguments().value(1).value<qint16>(), 10);
    // GetRecentImage: the entry's picture as a preview, its size; an empty
    // entry answers TRUE with no path.
    EXPECT_TRUE(method("SetRecentImagePath", {QVariant::fromValue(qint16(1)), QString::fromStdString(png)}).arguments().value(0).toBool());
    const std::size_t open = pictureDocuments().size();
    const QDBusMessage recent = method("GetRecentImage", {QVariant::fromValue(qint16(1)), 6, 4});
    ASSERT_TRUE(recent.arguments().value(0).toBool()) << recent.errorMessage().toStdString();
    EXPECT_EQ(recent.arguments().value(1).toString().toStdString(), png);
    EXPECT_EQ(recent.arguments().value(3).toInt(), 6);
    EXPECT_EQ(recent.arguments().value(4).toInt(), 4);
    const OutArray preview = outArray(recent.arguments().value(2));
    // The request has the picture's own size, so nothing is scaled and each pixel can be compared
    // with the formula in placePng. A row is 6 x 4 = 24 bytes.
    ASSERT_EQ(preview.dims, (std::vector<std::uint32_t>{4, 24}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char* p = preview.bytes.constData() + y * 24 + x * 4;
            EXPECT_EQ(static_cast<std::uint8_t>(p[0]), 99) << x << "," << y;
            EXPECT_EQ(static_cast<std::uint8_t>(p[1]), y * 40 + 3) << x << "," << y;
            EXPECT_EQ(static_cast<std::uint8_t>(p[2]), x * 30 + 5) << x << "," << y;
        }
    EXPECT_EQ(pictureDocuments().size(), open) << "no document is left open";
    const QDBusMessage empty = method("GetRecentImage", {QVariant::fromValue(qint16(5)), 6, 4});
    EXPECT_TRUE(empty.arguments().value(0).toBool());
    EXPECT_EQ(empty.arguments().value(1).toString(), QString());
    EXPECT_FALSE(method("GetRecentImage", {QVariant::fromValue(qint16(10)), 6, 4}).arguments().value(0).toBool());
    // Empties the entries again, so that the count goes back to 0 and the temporary paths do not
    // stay in the list.
    for (int i : {0, 1, 3}) method("SetRecentImagePath", {QVariant::fromValue(qint16(i)), QString()});
    EXPECT_EQ(method("GetNumberOfRecentImages").arguments().value(0).value<qint16>(), 0);
    // The recent-sources file: the client's bytes back as given, count 0;
    // two and a half chunks of 1024.
    const std::string file = app::automation::CInterface::recentSourcesPath();
    ASSERT_FALSE(file.empty());
    // Removed first, so that the read that follows meets no file at all. That is no failure: it
    // answers TRUE with an empty array.
    std::filesystem::remove(file);
    const QDBusMessage none = method("ReadRecentSrcThumbnails");
    EXPECT_TRUE(none.arguments().value(0).toBool());
    EXPECT_TRUE(outArray(none.arguments().value(2)).bytes.isEmpty());
    QByteArray bytes(2560, 0);
    // The step of 7 runs through all 256 byte values, zero included: the first zero is at index
    // 73, where 73 * 7 + 1 = 512. Code that treated the data as text would stop there and the
    // comparison would fail.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    EXPECT_FALSE(method("WriteRecentSrcThumbnails", {QVariant::fromValue(qint16(0)), bytesIn(bytes)}).arguments().value(0).toBool());
    EXPECT_FALSE(method("WriteRecentSrcThumbnails", {QVariant::fromValue(qint16(3)), noArray()}).arguments().value(0).toBool());
    // Both refused calls, the one with a count of 0 and the one without bytes, have to be turned
    // down before the file is created or emptied, so a faulty call cannot destroy an earlier list.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(method("WriteRecentSrcThumbnails", {QVariant::fromValue(qint16(3)), bytesIn(bytes)}).arguments().value(0).toBool());
    EXPECT_EQ(std::filesystem::file_size(file), 2560u);
    const QDBusMessage back = method("ReadRecentSrcThumbnails");
    EXPECT_TRUE(back.arguments().value(0).toBool());
    EXPECT_EQ(back.arguments().value(1).value<qint16>(), 0);
    EXPECT_EQ(outArray(back.arguments().value(2)).bytes, bytes);
    EXPECT_EQ(outArray(back.arguments().value(2)).dims, std::vector<std::uint32_t>{2560});
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, TheUnmodifiedThumbnailStretchesTheLastImport) {
    EXPECT_FALSE(method("FetchUnmodifiedImageThumbnail", {2, 1, 3}).arguments().value(0).toBool());
    // The path and the rectangle are put straight into the object, where ImportImage reads them.
    // Over the bus a client fills them by way of SetupBackground. Both have to be set before the
    // import, and the thumbnail then works from what the import kept.
    object()->slideImagePath = placePng(folder_.path() + "slide4x2.png", 4, 2);
    const std::int32_t rect[4] = {0, 0, 4, 2};
    std::copy(rect, rect + 4, object()->slideRect);
    ASSERT_TRUE(method("ImportImage").arguments().value(0).toBool());
    // 2 x 1 at 3 bytes: rows of 8 bytes, pixels (0, 0) and (2, 0) as B, G, R.
    const QDBusMessage small = method("FetchUnmodifiedImageThumbnail", {2, 1, 3});
    ASSERT_TRUE(small.arguments().value(0).toBool());
    EXPECT_EQ(small.arguments().value(1).toInt(), 3);
    const OutArray thumb = outArray(small.arguments().value(2));
    EXPECT_EQ(thumb.dims, (std::vector<std::uint32_t>{1, 8}));
    // 0x63 is 99, 0x03 is the green of row 0 and 0x05 the red of column 0. The second pixel has
    // 0x41 = 65 = 2 * 30 + 5, so column 2 of the slide was taken without blending. The two zero
    // bytes fill the row from 6 to 8.
    EXPECT_EQ(thumb.bytes, QByteArray::fromHex("630305" "630341" "0000"));
    // 4 bytes, 8 x 8 asked: 8 x 4 (width bound), each pixel doubled.
    const QDBusMessage big = method("FetchUnmodifiedImageThumbnail", {8, 8, 4});
    ASSERT_TRUE(big.arguments().value(0).toBool());
    const OutArray large = outArray(big.arguments().value(2));
    ASSERT_EQ(large.dims, (std::vector<std::uint32_t>{4, 32}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const char* p = large.bytes.constData() + y * 32 + x * 4;
            EXPECT_EQ(static_cast<std::uint8_t>(p[0]), 99);
            // Whole-number division pairs the pixels: columns 0 and 1 show column 0 of the slide,
            // 2 and 3 show column 1, and the same goes for the rows. Enlarging repeats pixels here
            // and does not blend them, unlike GetSourceImage.
            EXPECT_EQ(static_cast<std::uint8_t>(p[1]), (y / 2) * 40 + 3) << x << "," << y;
            EXPECT_EQ(static_cast<std::uint8_t>(p[2]), (x / 2) * 30 + 5) << x << "," << y;
            EXPECT_EQ(static_cast<std::uint8_t>(p[3]), 255);
        }
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, TheMovieProcessSetsSlotsAndReadsFileSizes) {
    const QDBusMessage made =
        call(QLatin1String(FACTORY_PATH), FACTORY_INTERFACE, "CreateObject", {QStringLiteral("Vitrel.MovieProcess")});
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QString movie = made.arguments().value(0).value<QDBusObjectPath>().path();
    ASSERT_FALSE(movie.isEmpty());
    // objectAt finds the objects of one kind and gives null for a path of another kind.
    // objectCount takes in both, which is why the count is back at 1 only after the movie object
    // has been released.
    EXPECT_EQ(application()->automation()->objectAt(movie), nullptr) << "not a Zell.Interface object";
    const QString listing = gdbus({QStringLiteral("introspect"), QStringLiteral("--dest"), QLatin1String(BUS_NAME),
                                   QStringLiteral("--object-path"), movie});
    EXPECT_TRUE(listing.contains(QStringLiteral("GetFileInfo("))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("{AA87D2D1-59C5-4579-AE32-B6BC8D92E925}"))) << listing.toStdString();
    const auto movieCall = [&](const char* member, const QList<QVariant>& args) {
        return call(movie, "Vitrel.MovieProcess", member, args);
    };
    const std::string png = placePng(folder_.path() + "movie-source.png", 5, 3);
    // Slot 0 from 2 to 5 seconds: the session's first slot.
    EXPECT_TRUE(movieCall("SetSrcImage", {QVariant::fromValue(qint16(0)), QString::fromStdString(png), 2, 5})
                    .arguments().value(0).toBool());
    SRC_PICTURE* first = theSession->viewSrcSlot(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->viewName(), nullptr);
    EXPECT_EQ(std::string(first->viewName()), png);
    EXPECT_DOUBLE_EQ(first->viewStartTime(), 2.0);
    EXPECT_DOUBLE_EQ(first->viewEndTime(), 5.0);
    EXPECT_EQ(first->viewTag(), -1);
    // Slot 3 with "" clears the fourth.
    theSession->viewSrcSlot(3)->setSrcPicture(png.c_str(), 0.0, 1.0, 0, 0, 0.0);
    EXPECT_TRUE(movieCall("SetSrcImage", {QVariant::fromValue(qint16(3)), QString(), 0, 0}).arguments().value(0).toBool());
    EXPECT_EQ(theSession->viewSrcSlot(3)->viewName(), nullptr);
    EXPECT_FALSE(movieCall("SetSrcImage", {QVariant::fromValue(qint16(10)), QString::fromStdString(png), 0, 1})
                     .arguments().value(0).toBool());
    // The 1 is sent as a 32-bit integer while the member takes 16 bits. The difference in
    // signature alone has the call refused, before the slot number is looked at.
    EXPECT_EQ(movieCall("SetSrcImage", {1, QString(), 0, 0}).errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    // GetFileInfo: a 3-page TIFF made by GraphicsMagick; an unreadable file.
    const std::string tiff = folder_.path() + "three.tif";
    QProcess gm;
    // The same PNG is named three times and the output once, which gives a TIFF of three pages of
    // 5 x 3. The tool "gm" has to be installed where the tests run.
    gm.start(QStringLiteral("gm"), {QStringLiteral("convert"), QString::fromStdString(png), QString::fromStdString(png),
                                    QString::fromStdString(png), QString::fromStdString(tiff)});
    ASSERT_TRUE(gm.waitForFinished(30000));
    ASSERT_TRUE(std::filesystem::exists(tiff));
    const QDBusMessage info = movieCall("GetFileInfo", {QString::fromStdString(tiff)});
    ASSERT_EQ(info.type(), QDBusMessage::ReplyMessage) << info.errorMessage().toStdString();
    EXPECT_TRUE(info.arguments().value(0).toBool());
    // The answer is width 5, height 3 and then the number of pages, 3. Height and page count
    // happen to be equal here, so a swap of these two would not be seen; the width tells itself
    // apart.
    EXPECT_EQ(info.arguments().value(1).toInt(), 5);
    EXPECT_EQ(info.arguments().value(2).toInt(), 3);
    EXPECT_EQ(info.arguments().value(3).toInt(), 3);
    const std::string junk = folder_.path() + "junk.tif";
    std::ofstream(junk) << "not an image at all";
    const QDBusMessage refused = movieCall("GetFileInfo", {QString::fromStdString(junk)});
    EXPECT_FALSE(refused.arguments().value(0).toBool());
    EXPECT_EQ(refused.arguments().value(1).toInt(), 0);
    EXPECT_EQ(call(movie, "Vitrel.MovieProcess", "Release").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(application()->automation()->objectCount(), 1u);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, SaveDocumentAsWritesTheKindItsSuffixNames) {
    // A 32 x 32 picture of many colours.
    image_io::Image many;
    many.width = 32;
    many.height = 32;
    many.rgba.resize(32 * 32 * 4);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Red and green together name the position, so the 1024 pixels have 1024 different
            // colours. The limit of 16 for the GIF thus has real work to do, and the JPEG levels
            // have enough detail to differ in size.
            std::uint8_t* p = many.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 8);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
            p[3] = 255;
        }
    const std::string source = folder_.path() + "many.png";
    ASSERT_TRUE(image_io::savePng(source, many).ok());
    const QString store = method("OpenPicture", {QString::fromStdString(source)}).arguments().value(0).toString();
    ASSERT_FALSE(store.isEmpty());
    settle();
    // Saves the open picture under the given name and returns the whole file as bytes, so that the
    // checks can look at the first bytes, which show the real format whatever the suffix says.
    const auto save = [&](const std::string& name, std::int32_t option) {
        const std::string path = folder_.path() + name;
        EXPECT_TRUE(method("SaveDocumentAs", {store, QString::fromStdString(path), option}).arguments().value(0).toBool())
            << name;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // ".tif" writes PNG under that name; ".bmp" a BMP.
    EXPECT_EQ(save("as.tif", 0).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(save("as.bmp", 0).substr(0, 2), "BM");
    // ".GIF" with 16: at most 16 colours.
    EXPECT_EQ(save("as.GIF", 16).substr(0, 3), "GIF");
    image_io::Image gif;
    ASSERT_TRUE(image_io::loadPage(folder_.path() + "as.GIF", 0, &gif).ok());
    EXPECT_EQ(gif.width, 32u);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < gif.rgba.size(); i += 4)
        colours.insert(gif.rgba[i] | gif.rgba[i + 1] << 8 | gif.rgba[i + 2] << 16);
    EXPECT_LE(colours.size(), 16u);
    // A picture of one colour would also stay within the 16 allowed, so more than one is asked
    // for.
    EXPECT_GT(colours.size(), 1u);
    // ".JPG": the level's factor; the medium level (64) writes the smaller file.
    const std::string low = save("medium.JPG", 64), best = save("best.JPG", 256);
    EXPECT_EQ(low.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(best.substr(0, 2), "\xFF\xD8");
    EXPECT_LT(low.size(), best.size());
    // An unknown picture answers FALSE.
    EXPECT_FALSE(method("SaveDocumentAs", {QStringLiteral("/no/such.vtl"), QString::fromStdString(folder_.path() + "x.png"), 0})
                     .arguments().value(0).toBool());
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, ImportCutsTheSlideAndExportGoesToTheClipboardOrTheStillFile) {
    // A slide of 8 x 6 whose every pixel tells its place.
    image_io::Image slide;
    slide.width = 8;
    slide.height = 6;
    slide.rgba.resize(8 * 6 * 4);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            std::uint8_t* p = slide.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 30);
            p[1] = static_cast<std::uint8_t>(y * 40);
            p[2] = 99;
            p[3] = 255;
        }
    const std::string file = folder_.path() + "slide.png";
    ASSERT_TRUE(image_io::savePng(file, slide).ok());
    object()->slideImagePath = folder_.path() + "missing.png";
    EXPECT_FALSE(method("ImportImage").arguments().value(0).toBool());
    object()->slideImagePath = file;
    // A rectangle wholly outside the slide makes no picture.
    const std::int32_t outside[4] = {20, 20, 4, 4};
    std::copy(outside, outside + 4, object()->slideRect);
    const std::size_t open = pictureDocuments().size();
    // A rectangle that misses the slide is refused before a document is made, and the count taken
    // above must not change. It is the file that exists this time, so the answer comes from the
    // rectangle and not from the path.
    EXPECT_FALSE(method("ImportImage").arguments().value(0).toBool());
    EXPECT_EQ(pictureDocuments().size(), open);
    // A rectangle reaching past the slide is clipped to it.
    const std::int32_t rect[4] = {5, 2, 6, 3};
    std::copy(rect, rect + 4, object()->slideRect);
    const QDBusMessage imported = method("ImportImage");
    ASSERT_TRUE(imported.arguments().value(0).toBool());
    const QString name = imported.arguments().value(1).toString();
    settle();
    PICTURE* picture = app::automation::resolvePictureName(name.toStdString().c_str());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(app::automation::pictureName(picture), name.toStdString());
    std::int32_t w = 0, h = 0;
    picture->viewRefSize(&w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    // Exported: a 24-bit DIB of 12-byte rows (9 and 3 of padding), bottom
    // row first, the slide's pixels of the rectangle.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(method("ExportImage", {name}).arguments().value(0).toBool());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray bmp = data->data(QStringLiteral("image/bmp"));
    // The file header has 14 bytes and the information header 40, and then come three rows of 12.
    // The size is made sure of first, because the header fields and the pixels are read at fixed
    // places below.
    ASSERT_GE(bmp.size(), 14 + 40 + 36);
    std::int32_t bmp_width = 0, bmp_height = 0;
    std::uint16_t bits = 0;
    // Width, height and bits per pixel lie at 18, 22 and 28 in a BMP file. They are copied out
    // with memcpy, as the addresses need not be aligned for a 32-bit read.
    std::memcpy(&bmp_width, bmp.data() + 18, 4);
    std::memcpy(&bmp_height, bmp.data() + 22, 4);
    std::memcpy(&bits, bmp.data() + 28, 2);
    EXPECT_EQ(bmp_width, 3);
    EXPECT_EQ(bmp_height, 3);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(bmp.size(), 14 + 40 + 3 * 12);
    const auto* rows = reinterpret_cast<const std::uint8_t*>(bmp.data()) + 54;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // The bottom row is stored first, so row y of the picture starts at (2 - y) * 12: the
            // top row at 24, the last at 0. The colours are checked against the slide with the cut
            // added, so the pixel at 0, 0 has red 5 * 30 = 150 and green 2 * 40 = 80.
            const std::uint8_t* p = rows + (2 - y) * 12 + x * 3;
            EXPECT_EQ(p[0], 99);
            EXPECT_EQ(p[1], (2 + y) * 40);
            EXPECT_EQ(p[2], (5 + x) * 30);
        }
    EXPECT_EQ(rows[9], 0);
    // Still mode: the cleared picture in "QVX_STILL.png" of the temporary
    // folder, the answer FALSE with the path.
    qputenv("TMPDIR", QByteArray::fromStdString(folder_.path()));
    app::automation::setAutomationMode(app::automation::MODE_STILL);
    const QDBusMessage still = method("ExportImage", {name});
    // The mode is shared by the whole program and not kept in the object, so it is put back before
    // anything is checked. A failing check then cannot leave the still mode behind for the calls
    // that follow.
    app::automation::setAutomationMode(app::automation::MODE_NONE);
    qunsetenv("TMPDIR");
    EXPECT_FALSE(still.arguments().value(0).toBool());
    EXPECT_EQ(still.arguments().value(1).toString().toStdString(), folder_.path() + "QVX_STILL.png");
    image_io::Image back;
    ASSERT_TRUE(image_io::loadPage(folder_.path() + "QVX_STILL.png", 0, &back).ok());
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.rgba, std::vector<std::uint8_t>(3 * 3 * 4, 0));
    EXPECT_TRUE(modalsAsExpected());
}

// A keyframe animation of the current picture: two keyframes, two
// in-betweens after the first.
void makeKeyframes(app::frame::CMainFrame* frame, PICTURE* picture) {
    frame->setAnimationLibraryMode(true);
    frame->RefreshKeyframes(true);
    // Each of these messages adds a key frame of the picture as it stands, so the two are alike.
    // With the two in-betweens set by the next message, the animation has 2 + 2 = 4 frames, the
    // number that the tests below count.
    for (int i = 0; i < 2; ++i) platform::ui::sendMessage(frame, 1142);
    platform::ui::sendMessage(frame, 1149, 0, 2);
    // The key frames are selected last, once both are in the strip, and the picture is then
    // brought back to its current state. The events are run so that the panel has caught up before
    // a test asks for frames.
    frame->keyframeDlg()->strip().SelectAll(true);
    picture->revertToCurrent(FALSE);
    QApplication::processEvents();
}

// ffprobe's "count,width,height,rate" of the first video stream.
QString probeVideo(const std::string& file) {
    QProcess probe;
    // With -count_frames ffprobe reads through the stream and counts what it finds, without
    // relying on a number in the header. It prints the fields in an order of its own: width,
    // height, rate and then the count, as in "24,16,10/1,4".
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_frames,width,height,r_frame_rate"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), QString::fromStdString(file)});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST_F(AutomationBusTest, ExportAviFileWritesTheAnimationAndSendsItsFrames) {
    const std::string name = newPicture(24, 16);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    makeKeyframes(frame(), picture);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    SignalCatcher mine;
    ASSERT_TRUE(client_->connect(QString(), object_, QLatin1String(INTERFACE_NAME), QStringLiteral("OnFrame"), &mine,
                                 SLOT(onFrame(QDBusMessage))));
    EXPECT_TRUE(method("Advise").arguments().value(0).toBool());
    // Taken from the program's own property, so that the export is given a record which the writer
    // knows. The test changes nothing in it.
    const QByteArray options = outArray(property("AviOption")).bytes;
    ASSERT_EQ(options.size(), 64);
    const std::string avi = folder_.path() + "movie.avi";
    const auto exportAvi = [&](const std::string& file, const QVariant& with) {
        // The rate is 10 frames a second, which ffprobe shows as 10/1. The lambda returns the
        // answer of the call, so the refused exports and the successful ones run through the same
        // arguments except for the file and the options.
        return method("ExportAviFile", {QString(), QString::fromStdString(file), with, 10.0, 0.0}).arguments().value(0).toBool();
    };
    // Options that are not bytes: FALSE, no file.
    EXPECT_FALSE(exportAvi(avi, noArray()));
    EXPECT_FALSE(std::filesystem::exists(avi));
    // A folder that cannot take the file: FALSE.
    EXPECT_FALSE(exportAvi(folder_.path() + "no/such/folder/movie.avi", bytesIn(options)));
    // The writer's own record: the four frames at 10 a second.
    EXPECT_TRUE(exportAvi(avi, bytesIn(options)));
    // The export leaves the program in this mode after it has answered. The test has to set it
    // back to MODE_NONE itself, as it does at the end.
    EXPECT_EQ(app::automation::automationMode(), app::automation::MODE_AVI);
    ASSERT_TRUE(std::filesystem::exists(avi));
    EXPECT_EQ(probeVideo(avi), QStringLiteral("24,16,10/1,4"));
    QElapsedTimer clock;
    clock.start();
    while (mine.frames.size() < 4 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(mine.frames.size(), 4u) << "the advised client has every frame too";
    // A second export appends to the file.
    EXPECT_TRUE(exportAvi(avi, bytesIn(options)));
    // The first export wrote four frames and the second adds four, so a file that is there already
    // is continued and not replaced. A client that wants a new film has to remove the old file or
    // choose another name.
    EXPECT_EQ(probeVideo(avi), QStringLiteral("24,16,10/1,8"));
    frame()->ClearAnimationFrames();
    app::automation::setAutomationMode(app::automation::MODE_NONE);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, SaveDocumentAsAnimatedWritesTheFramesAtTheRateAndPause) {
    const std::string name = newPicture(24, 16);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    makeKeyframes(frame(), picture);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // The key frames are alike, so the GIF writer folds the four frames into
    // the first, held for each later frame's delay + 4: the rate sets the
    // delay (100 / rate hundredths).
    for (const auto& [rate, held] : {std::pair{10.0, 10 + 3 * 14}, std::pair{5.0, 20 + 3 * 24}}) {
        const std::string gif = folder_.path() + "moving" + std::to_string(held) + ".gif";
        EXPECT_TRUE(method("SaveDocumentAsAnimated",
                           {QString::fromStdString(name), QString::fromStdString(gif), 256, rate, 2.0})
                        .arguments().value(0).toBool());
        EXPECT_EQ(app::automation::automationMode(), 3);
        ASSERT_TRUE(std::filesystem::exists(gif));
        QProcess identify;
        identify.start(QStringLiteral("identify"),
                       {QStringLiteral("-format"), QStringLiteral("%T %w %h;"), QString::fromStdString(gif)});
        ASSERT_TRUE(identify.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()), QStringLiteral("%1 24 16;").arg(held)) << rate;
    }
    const std::string gif = folder_.path() + "moving.gif";
    // An unknown picture answers FALSE.
    EXPECT_FALSE(method("SaveDocumentAsAnimated", {QStringLiteral("/no/such.vtl"), QString::fromStdString(gif), 256, 10.0, 2.0})
                     .arguments().value(0).toBool());
    app::automation::setAutomationMode(app::automation::MODE_NONE);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationBusTest, RenderedFramesReachTheAdvisedClientAlone) {
    const std::string name = newPicture(24, 16);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    makeKeyframes(frame(), picture);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // A second client with its own object, never advised.
    QDBusConnection other = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("other-client"));
    // The object is made through the second connection and belongs to it. The Advise below goes
    // through the same connection, so it comes from a real second client and not from the first
    // one with another path.
    const QString other_object = createObject(&other);
    SignalCatcher mine, theirs;
    ASSERT_TRUE(client_->connect(QString(), object_, QLatin1String(INTERFACE_NAME), QStringLiteral("OnFrame"), &mine,
                                 SLOT(onFrame(QDBusMessage))));
    ASSERT_TRUE(client_->connect(QString(), object_, QLatin1String(INTERFACE_NAME), QStringLiteral("OnLibraryFile"),
                                 &mine, SLOT(onLibraryFile(QDBusMessage))));
    // No path is given, so this client listens to the signal from any object. If the frames were
    // broadcast it would receive them; its empty list at the end shows that they are sent to the
    // advised client alone.
    ASSERT_TRUE(other.connect(QString(), QString(), QLatin1String(INTERFACE_NAME), QStringLiteral("OnFrame"), &theirs,
                              SLOT(onFrame(QDBusMessage))));
    EXPECT_TRUE(method("Advise").arguments().value(0).toBool());
    // The first advised stays the sink.
    EXPECT_FALSE(call(other_object, INTERFACE_NAME, "Advise", {}, &other).arguments().value(0).toBool());
    // A name that differs in case alone must not be found. A name without small letters would not
    // change in toUpper, and then the small form is taken, so that the two texts do differ.
    QString upper = QString::fromStdString(name).toUpper();
    if (upper == QString::fromStdString(name)) upper = QString::fromStdString(name).toLower();
    EXPECT_FALSE(method("RenderAnim", {upper}).arguments().value(0).toBool());
    EXPECT_TRUE(method("RenderAnim", {QString::fromStdString(name)}).arguments().value(0).toBool());
    QElapsedTimer clock;
    clock.start();
    while (mine.frames.size() < 4 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // 2 keyframes with 2 in-betweens: 4 frames, each the rendered frame.
    PIX_STORE_LIST* direct = frame()->GetAnimationFrames(false);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(mine.frames.size(), static_cast<std::size_t>(direct->viewCount()));
    EXPECT_EQ(mine.frames.size(), 4u);
    for (std::size_t i = 0; i < mine.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mine.frames[i].arguments().value(0).toInt(), 4);
        const OutArray got = outArray(mine.frames[i].arguments().value(1));
        PERS_OBJECT* member = nullptr;
        direct->viewAt(static_cast<std::int32_t>(i), &member);
        app::automation::ByteArray want;
        ASSERT_TRUE(app::automation::copyStorePixels(dynamic_cast<PIX_STORE*>(member), 4, &want));
        // Height first, then the bytes of a row: 16 rows of 24 x 4 = 96.
        EXPECT_EQ(got.dims, (std::vector<std::uint32_t>{16, 24 * 4}));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(want.bytes.data()), static_cast<qsizetype>(want.bytes.size())),
                  got.bytes);
    }
    frame()->ClearAnimationFrames();
    EXPECT_TRUE(theirs.frames.empty());
    // The preview refuses no width and leaves no sink behind.
    EXPECT_FALSE(method("PreviewAnim", {QString(), 0, 50}).arguments().value(0).toBool());
    // The catcher keeps the frames of RenderAnim, so the preview is measured by how many come on
    // top. Four more are expected, one for each frame of the animation.
    const std::size_t before = mine.frames.size();
    EXPECT_TRUE(method("PreviewAnim", {QString(), 40, 30}).arguments().value(0).toBool());
    clock.restart();
    while (mine.frames.size() < before + 4 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(mine.frames.size(), before + 4);
    // The frame's own preview (no sink left) keeps its frames until
    // CancelAVIFile drops them.
    platform::ui::sendMessage(frame(), 1155, 40, 30);
    // With no sink the frames are stored in the main window and nothing is sent, which is why the
    // number of received signals stays as it was. While a client's preview runs they go out as
    // signals instead.
    EXPECT_EQ(frame()->previewFrames().size(), 4u);
    EXPECT_EQ(mine.frames.size(), before + 4);
    EXPECT_TRUE(method("CancelAVIFile").arguments().value(0).toBool());
    EXPECT_TRUE(frame()->previewFrames().empty());
    // Save Library in lens mode: OnLibraryFile (0, 1, path) to the sink.
    frame()->setAnimationLibraryMode(false);
    const std::string library = folder_.path() + "saved.OPL";
    // Has to be announced before SaveLibrary, because that call opens the dialog and does not
    // return until the dialog has been answered.
    expectFileDialog(library);
    frame()->SaveLibrary();
    clock.restart();
    while (mine.library_files.empty() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(mine.library_files.size(), 1u);
    EXPECT_EQ(mine.library_files[0].arguments().value(0).toInt(), 0);
    EXPECT_EQ(mine.library_files[0].arguments().value(1).toInt(), 1);
    EXPECT_EQ(mine.library_files[0].arguments().value(2).toString().toStdString(), library);
    EXPECT_TRUE(method("Unadvise").arguments().value(0).toBool());
    QDBusConnection::disconnectFromBus(QStringLiteral("other-client"));
    EXPECT_TRUE(modalsAsExpected());
}

// Step 4 of ApplyLensLib, worked: box (left 4, top 10), scales 1, a
// quarter turn: the rotated offsets truncated toward zero (cos 90 degrees
// is not quite 0, so 4 - 6e-16 becomes 3).
TEST(AutomationPlacementTest, TheLibraryOriginMovesByTheRotatedOffsets) {
    struct Case {
        std::int32_t angle;
        std::uint8_t flip;
        std::int32_t x, y, x_source, y_source;
    };
    // The box is at 4, 10. Unturned the origin moves by -4, -10; a quarter turn gives -10, 3 and a
    // half turn 3, 10, where 3 is the 4 that lost a tiny part and was cut. The flip turns the sign
    // of y alone. The last two numbers ignore both turn and flip.
    const Case cases[] = {{0, 0, -4, -10, -4, -10}, {90, 0, -10, 3, -4, -10}, {180, 0, 3, 10, -4, -10},
                          {0, 1, -4, 10, -4, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        app::automation::ByteArg given;
        given.present = true;
        // A client's placement of 21 bytes: two scales as floats at 8 and 12, the angle as a
        // 32-bit number at 16 and the flip in the last byte, at 20. The first 8 bytes are left at
        // zero, so the result shows the movement alone.
        given.bytes.assign(21, 0);
        std::memcpy(given.bytes.data() + 16, &c.angle, 4);
        given.bytes[20] = c.flip;
        const float one = 1.0f;
        std::memcpy(given.bytes.data() + 8, &one, 4);
        std::memcpy(given.bytes.data() + 12, &one, 4);
        std::vector<std::uint8_t> record = app::automation::placementRecord(given);
        ASSERT_EQ(record.size(), 48u);
        // Past the client's 21 bytes the defaults stand.
        std::int32_t value = 0;
        std::memcpy(&value, record.data() + 32, 4);
        EXPECT_EQ(value, -1);
        // Works on the record in place and needs the full 48 bytes, so placementRecord has to come
        // first. It writes the turned offsets at 0 and 4 and the unturned ones at 24 and 28.
        app::automation::adjustPlacementToBox(&record, 4, 10);
        std::int32_t got[4];
        std::memcpy(&got[0], record.data() + 0, 4);
        std::memcpy(&got[1], record.data() + 4, 4);
        std::memcpy(&got[2], record.data() + 24, 4);
        std::memcpy(&got[3], record.data() + 28, 4);
        EXPECT_EQ(got[0], c.x);
        EXPECT_EQ(got[1], c.y);
        EXPECT_EQ(got[2], c.x_source);
        EXPECT_EQ(got[3], c.y_source);
    }
}

// Text walks end at the first record that does not lie inside the array.
TEST(AutomationPlacementTest, TextRecordsEndWhereTheArrayEnds) {
    auto record = [](const char* text, std::uint8_t changed) {
        // A text record has a fixed part and the text: the changed flag at 95, the length at 96,
        // the text from 100 on and 4 bytes behind it. That makes 104 + n bytes, 106 for "ab" and
        // 107 for "cde", 213 together.
        const std::int32_t n = static_cast<std::int32_t>(std::strlen(text));
        std::vector<std::uint8_t> bytes(104 + static_cast<std::size_t>(n), 0);
        bytes[95] = changed;
        std::memcpy(bytes.data() + 96, &n, 4);
        std::memcpy(bytes.data() + 100, text, static_cast<std::size_t>(n));
        return bytes;
    };
    std::vector<std::uint8_t> two = record("ab", 0);
    const std::vector<std::uint8_t> second = record("cde", 1);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_EQ(two.size(), 213u);
    struct Case {
        std::size_t size;
        std::uint32_t count;
        bool changed;
        std::size_t used;
    };
    // One byte short, at 212, the second record no longer fits: the count is 1, 106 bytes are used
    // and the flag is false, since the changed record was the one left out. At 106 the first fits
    // exactly, and at 105 not even that one does.
    for (const Case& c : {Case{213, 2, true, 213}, Case{212, 1, false, 106}, Case{106, 1, false, 106},
                          Case{105, 0, false, 0}, Case{0, 0, false, 0}}) {
        SCOPED_TRACE(c.size);
        const std::vector<std::uint8_t> cut(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c.size));
        bool changed = false;
        std::size_t used = 0;
        EXPECT_EQ(app::automation::countTextRecords(cut, &changed, &used), c.count);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(used, c.used);
    }
    // A length beyond any array.
    std::vector<std::uint8_t> huge = record("x", 1);
    // Added to the 104 bytes of the fixed part, this length goes past the largest signed 32-bit
    // number: 2147483632 + 104 is more than 2147483647. A sum kept in 32 bits would turn negative
    // and seem to fit, so the walk has to stand up to it.
    const std::int32_t big = 0x7FFFFFF0;
    std::memcpy(huge.data() + 96, &big, 4);
    // Both outputs may be null when the caller wants nothing but the count.
    EXPECT_EQ(app::automation::countTextRecords(huge, nullptr, nullptr), 0u);
}

// The libraries a client reads and applies: a lens library of two texts
// and an animation library of key frames, made through the engine.
class AutomationLibraryTest : public AutomationBusTest {
protected:
    // An inverting lens dragged on the active view from a to b and given
    // the Negative from the menu.
    bool negativeLens(QPoint a, QPoint b) {
        // Works through the real palette and menus, as a user would, so it needs the picture to be
        // the active view. It returns false when the palette or its lens button cannot be found;
        // the caller then stops, since without the lens the library would be another one.
        CToolsPaletteDlg* palette = application()->toolsPalette();
        if (!palette) return false;
        if (!palette->isVisible()) chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")});
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == EFFECT_WALK_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        if (slot >= CToolsPaletteDlg::SLOT_COUNT) return false;
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), a, b);
        // Announced before the menu is chosen, as the dialog holds up chooseMenu until its OK has
        // been clicked.
        expectModal("the Negative dialog", [](QWidget* modal) {
            QAbstractButton* ok = buttonLabelled(modal, {QStringLiteral("OK")});
            if (ok) QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        chooseMenu({effectsMenu(), colorCorrectionMenu(), QStringLiteral("&Negative...")});
        settle();
        return true;
    }
    std::string lensLibrary(const std::string& file, std::int32_t w, std::int32_t h) {
        // The picture is no more than a place to build the lenses on. After the export it is
        // closed without being kept, and what the tests use is the file whose path is returned. An
        // empty path means that the picture or the lens could not be made.
        const std::string name = newPicture(w, h);
        PICTURE* picture = app::automation::resolvePictureName(name.c_str());
        EXPECT_NE(picture, nullptr);
        if (!picture) return {};
        if (!negativeLens(QPoint(20, 15), QPoint(50, 40))) return {};
        picture->dropSelection(FALSE);
        // The order of the texts matters: "ab" comes first and "cde" second, and the tests rely on
        // it when they change the first record by its position. The selection is dropped before
        // each text so that the new one does not land on what was placed before.
        placeTextThroughSession("ab", "DejaVu Sans", "Book", 12, LONG_POINT(4, 14));
        picture->dropSelection(FALSE);
        placeTextThroughSession("cde", "DejaVu Sans", "Book", 12, LONG_POINT(20, 34));
        picture->dropSelection(FALSE);
        picture->revertToCurrent(TRUE);
        const std::string library = folder_.path() + file;
        VL_PATH path(library.c_str());
        picture->exportOpListFile(&path);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        clearError();
        EXPECT_TRUE(method("CloseDoc", {QString::fromStdString(name)}).arguments().value(0).toBool());
        settle();
        return library;
    }
    std::string animationLibrary(const std::string& file, const std::vector<std::int32_t>& counts) {
        const std::string text = folder_.path() + file;
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        library->create(30, 20, RGBA8, 72.0f, nullptr);
        // Each count makes a snapshot called "F" and its number, and the count is stored as that
        // snapshot's value: the in-betweens that follow the key frame. The last one gets 0 from
        // the callers, as nothing comes after it.
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const std::string frame = "F" + std::to_string(k);
            library->revertToCurrent(TRUE);
            library->snapshot(frame.c_str());
            library->setCkptValue(frame.c_str(), counts[k]);
            library->revertToCurrent(TRUE);
        }
        // The library is closed while the object is still there, and the status is looked at after
        // that, so an error in writing the file is seen too.
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        clearError();
        return text;
    }
    // A lens library of three lenses, in this order: a lens-transform op
    // showing source 3 over SOURCE_THREE, one showing source 1 over
    // SOURCE_ONE (their source shapes made, as a first render makes them);
    // and the text "ab".
    static inline const BBOX SOURCE_THREE{10, 10, 20, 20}, SOURCE_ONE{6, 30, 44, 30};
    std::string sourceLibrary(const std::string& file) {
        const std::string name = newPicture(60, 50);
        PICTURE* picture = app::automation::resolvePictureName(name.c_str());
        EXPECT_NE(picture, nullptr);
        if (!picture) return {};
        const auto add = [picture](const BBOX& box, BRED_OP* op) {
            LENS* lens = nullptr;
            picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                             LONG_POINT(box.right, box.bottom)),
                                           "test"),
                             &lens);
            if (!lens) return;
            lens->addOp(op, nullptr, nullptr, picture);
            picture->noteLensAdded(lens);
            // The shapes are asked of the operations that the lens has in its own list. The op
            // passed in lives on the caller's stack and ends with each round of the loop below.
            // The shape itself is not used; the call is made so that it exists when the library is
            // written.
            for (BRED_OP* kept : listEntries<BRED_OP>(lens->viewOpList()))
                if (auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(kept)) {
                    GEOM_COMP* shape = nullptr;
                    transform->viewSrcShape(&shape, FALSE);
                }
            picture->softCommit();
        };
        // Source 3 goes in before source 1 on purpose. A result sorted by number gives 1, 3 and
        // one in the order met gives 3, 1, so the tests can tell which of the two a member uses.
        for (auto [box, number] : {std::pair{SOURCE_THREE, 3}, std::pair{SOURCE_ONE, 1}}) {
            LENS_TRANSFORM_EFFECT_OP op;
            op.setSrcPicture(static_cast<std::int16_t>(number));
            add(box, &op);
        }
        EXPECT_FALSE(statusFailed()) << statusCode() << " " << statusLocation();
        picture->dropSelection(FALSE);
        placeTextThroughSession("ab", "DejaVu Sans", "Book", 12, LONG_POINT(4, 40));
        EXPECT_FALSE(statusFailed()) << statusCode() << " " << statusLocation();
        picture->dropSelection(FALSE);
        picture->revertToCurrent(TRUE);
        const std::string library = folder_.path() + file;
        VL_PATH path(library.c_str());
        picture->exportOpListFile(&path);
        EXPECT_FALSE(statusFailed()) << statusCode() << " " << statusLocation();
        clearError();
        EXPECT_TRUE(method("CloseDoc", {QString::fromStdString(name)}).arguments().value(0).toBool());
        settle();
        return library;
    }
    static std::vector<std::int32_t> int32s(const QByteArray& bytes, qsizetype from, qsizetype count) {
        std::vector<std::int32_t> out(static_cast<std::size_t>(count));
        // Bytes that are too short leave zeros in the result, and nothing is read past their end.
        // The caller's comparison then fails with readable numbers.
        if (from + count * 4 <= bytes.size()) std::memcpy(out.data(), bytes.constData() + from, out.size() * 4);
        return out;
    }
    static std::vector<std::uint8_t> pixels(PICTURE* picture) {
        std::int32_t w = 0, h = 0;
        picture->viewRefSize(&w, &h);
        // The box includes its right and bottom edges, hence w - 1 and h - 1 for the whole
        // picture.
        return pixelsOf(picture->viewCurrentStore(), RGBA8, BBOX(0, 0, w - 1, h - 1));
    }
};

TEST_F(AutomationLibraryTest, ThumbnailsCountsAndTextsOfTheLibraries) {
    const std::string lens = lensLibrary("two.OPL", 80, 60);
    // With 0 bytes for a pixel the call is a question about the size: it answers TRUE and gives
    // width and height, but no pixels.
    QDBusMessage sizes = method("FetchLensLibThumbnail", {QString::fromStdString(lens), 0});
    ASSERT_TRUE(sizes.arguments().value(0).toBool());
    EXPECT_EQ(sizes.arguments().value(1).toInt(), 0);
    EXPECT_TRUE(outArray(sizes.arguments().value(2)).bytes.isEmpty());
    const std::int32_t box_w = sizes.arguments().value(3).toInt(), box_h = sizes.arguments().value(4).toInt();
    EXPECT_GT(box_w, 0);
    EXPECT_GT(box_h, 0);
    for (std::int32_t bpp : {3, 4, 2}) {
        SCOPED_TRACE(bpp);
        const QDBusMessage thumb = method("FetchLensLibThumbnail", {QString::fromStdString(lens), bpp});
        ASSERT_TRUE(thumb.arguments().value(0).toBool());
        // Any number but 4 is taken as 3, as the case of 2 shows. The reply names the number
        // really used, and a client has to go by that one when it reads the rows.
        const std::int32_t used = bpp == 4 ? 4 : 3;
        EXPECT_EQ(thumb.arguments().value(1).toInt(), used);
        const OutArray a = outArray(thumb.arguments().value(2));
        ASSERT_EQ(a.dims.size(), 2u);
        EXPECT_EQ(a.dims[1] % 4, 0u);
        EXPECT_EQ(a.bytes.size(), static_cast<qsizetype>(a.dims[0]) * a.dims[1]);
    }
    // 10 pixels wide: rows of 32 bytes at 3 a pixel, 40 at 4.
    PIX_STORE* ten = nullptr;
    const std::string small = newPicture(10, 4);
    PICTURE* small_picture = app::automation::resolvePictureName(small.c_str());
    ASSERT_NE(small_picture, nullptr);
    ten = small_picture->viewCurrentStore();
    for (auto [bpp, row] : {std::pair{3, 32u}, std::pair{4, 40u}}) {
        app::automation::ByteArray a;
        ASSERT_TRUE(app::automation::copyStorePixels(ten, bpp, &a));
        EXPECT_EQ(a.dims, (std::vector<std::uint32_t>{4, row}));
        if (bpp == 3) {
            // The 10 pixels fill bytes 0 to 29; the two that round the row up to 32 have to be
            // zero and not whatever the buffer held before.
            EXPECT_EQ(a.bytes[30], 0);
            EXPECT_EQ(a.bytes[31], 0);
        }
    }
    // Texts of 2 and 3 characters: 2 records, 213 bytes.
    const QDBusMessage texts = method("GetLibTextInfo", {QString::fromStdString(lens)});
    EXPECT_EQ(texts.arguments().value(0).toInt(), 2);
    const OutArray t = outArray(texts.arguments().value(1));
    EXPECT_EQ(t.bytes.size(), 213);
    EXPECT_EQ(t.dims, (std::vector<std::uint32_t>{213}));
    EXPECT_EQ(method("GetLibTextInfo", {QString::fromStdString(folder_.path() + "x.txt")}).arguments().value(0).toInt(), 0);

    // Animation library: four key frames (five snapshot records with the
    // library's current one).
    const std::string anim = animationLibrary("walk.PAL", {3, 5, 7, 0});
    EXPECT_EQ(method("AnimLibFrameCount", {QString::fromStdString(anim)}).arguments().value(0).toInt(), 4);
    // The key frames are numbered from 0 to 3, so 4 is the first number past the end and is
    // refused.
    EXPECT_FALSE(method("FetchAnimLibThumbnail", {QString::fromStdString(anim), 4, 0, 4}).arguments().value(0).toBool());
    // A count of 0 means all frames from the first one on: from 1 there are three left, from 3
    // one. A count of 2 limits them to two. The case of -1 is on its own and answers two frames.
    for (auto [first, count, frames] :
         {std::tuple{0, 0, 4u}, std::tuple{1, 0, 3u}, std::tuple{3, 0, 1u}, std::tuple{0, 2, 2u}, std::tuple{-1, 0, 2u}}) {
        SCOPED_TRACE(first * 10 + count);
        const QDBusMessage got = method("FetchAnimLibThumbnail", {QString::fromStdString(anim), first, count, 4});
        ASSERT_TRUE(got.arguments().value(0).toBool());
        EXPECT_EQ(got.arguments().value(3).toInt(), 30);
        EXPECT_EQ(got.arguments().value(4).toInt(), 20);
        const OutArray a = outArray(got.arguments().value(2));
        ASSERT_EQ(a.dims.size(), 3u);
        EXPECT_EQ(a.dims[0], frames);
        EXPECT_EQ(a.bytes.size(), static_cast<qsizetype>(a.dims[0]) * a.dims[1] * a.dims[2]);
    }
    const QDBusMessage counts = method("GetAnimLibInterFrameNumArray", {QString::fromStdString(anim)});
    ASSERT_TRUE(counts.arguments().value(0).toBool());
    const OutArray c = outArray(counts.arguments().value(1));
    // Three numbers of 4 bytes for four key frames: the last has no frames after it, so its 0 is
    // left out.
    ASSERT_EQ(c.bytes.size(), 12);
    std::int32_t values[3];
    std::memcpy(values, c.bytes.data(), 12);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 5);
    EXPECT_EQ(values[2], 7);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationLibraryTest, ApplyingMatchesTheEngineAndUndoesAsItDoes) {
    const std::string lens = lensLibrary("two.OPL", 80, 60);
    const QString lens_path = QString::fromStdString(lens);
    const OutArray texts = outArray(method("GetLibTextInfo", {lens_path}).arguments().value(1));
    ASSERT_EQ(texts.bytes.size(), 213);
    std::int32_t quarter = 90;
    // Scales of 1 at 8 and 12, an angle of 90 at 16 and no flip at 20. The same bytes go into the
    // bus call and into the direct import, so both sides start from one placement.
    QByteArray turn(21, 0);
    std::memcpy(turn.data() + 16, &quarter, 4);
    const float one = 1.0f;
    std::memcpy(turn.data() + 8, &one, 4);
    std::memcpy(turn.data() + 12, &one, 4);

    // The same import made directly: the placement of step 4, no texts.
    auto direct = [&](const QByteArray& placement, std::uint32_t text_count, const QByteArray& text_bytes) {
        const std::string name = newPicture(80, 60);
        PICTURE* picture = app::automation::resolvePictureName(name.c_str());
        VL_PATH path(lens.c_str());
        OP_LIST_FILE file(&path);
        file.openChecked(TRUE);
        // The box has to be read from the opened file before the placement is final, since the
        // origin is moved by the box's left and top. The import further down needs the file still
        // open, and it is closed only after that.
        BBOX box;
        file.viewBBox(&box);
        app::automation::ByteArg given;
        given.present = true;
        given.bytes.assign(placement.begin(), placement.end());
        std::vector<std::uint8_t> record = app::automation::placementRecord(given);
        app::automation::adjustPlacementToBox(&record, box.left, box.top);
        OP_LIST_PLACEMENT where = OP_LIST_PLACEMENT::fromBytes(record.data());
        // The import takes a pointer to bytes that it could write to, so it is given a copy of its
        // own. With no texts a null pointer goes in and the copy is not looked at.
        std::vector<std::uint8_t> copy(text_bytes.begin(), text_bytes.end());
        picture->open(FALSE, FALSE);
        FLOAT_BBOX made{};
        picture->importOpListFile(&file, &where, text_count, text_count ? copy.data() : nullptr, copy.size(), 0,
                                  nullptr, 0, FALSE, &made);
        file.close(TRUE);
        picture->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        clearError();
        return picture;
    };
    auto apply = [&](const QByteArray& placement, const QVariant& text_arg) {
        const std::string name = newPicture(80, 60);
        const QDBusMessage reply = method("ApplyLensLib", {QString::fromStdString(name), lens_path, bytesIn(placement),
                                                           text_arg, noArray(), noArray()});
        EXPECT_TRUE(reply.arguments().value(0).toBool()) << reply.errorMessage().toStdString();
        return app::automation::resolvePictureName(name.c_str());
    };
    // Unchanged texts keep the library's: the same as no texts at all.
    PICTURE* turned = apply(turn, bytesIn(texts.bytes));
    PICTURE* expected = direct(turn, 0, {});
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(pixels(turned), pixels(expected));
    // A changed first text and a second record running past the array: the
    // first alone is passed on.
    QByteArray changed = texts.bytes;
    // Marks the first record as changed and turns its text from "ab" into "xb". The cut to 212
    // bytes then takes one byte from the second record, so it does not fit any more, and the
    // direct import is given one record of 106 bytes.
    changed[95] = 1;
    changed[100] = 'x';
    const QByteArray cut = changed.left(212);
    PICTURE* replaced = apply(QByteArray(), bytesIn(cut));
    PICTURE* replaced_directly = direct(QByteArray(), 1, changed.left(106));
    EXPECT_EQ(pixels(replaced), pixels(replaced_directly));
    EXPECT_EQ(app::automation::automationMode(), app::automation::MODE_NORMAL);

    // Undo, redo and flatten as the engine does them.
    const QString turned_name = QString::fromStdString(app::automation::pictureName(turned));
    EXPECT_TRUE(method("UndoLensLib", {turned_name, false}).arguments().value(0).toBool());
    Boolean done = FALSE;
    // The picture that was imported directly goes through the same steps in the engine. After each
    // step the two are compared, so the members are held to the engine's own behaviour and not to
    // stored images.
    expected->undo(&done);
    EXPECT_EQ(pixels(turned), pixels(expected));
    EXPECT_TRUE(method("RedoLensLib", {turned_name}).arguments().value(0).toBool());
    expected->redo(&done);
    EXPECT_EQ(pixels(turned), pixels(expected));
    // There was one step to redo and it has been redone, so a second call has nothing left and
    // answers FALSE.
    EXPECT_FALSE(method("RedoLensLib", {turned_name}).arguments().value(0).toBool());
    EXPECT_TRUE(method("FlattenAll", {turned_name}).arguments().value(0).toBool());
    expected->flatten();
    EXPECT_EQ(pixels(turned), pixels(expected));
    EXPECT_TRUE(method("KeepAppliedEffect", {turned_name}).arguments().value(0).toBool());
    EXPECT_FALSE(method("KeepAppliedEffect", {QStringLiteral("/no/such.vtl")}).arguments().value(0).toBool());
    ASSERT_FALSE(statusFailed()) << statusMessage();

    // UndoAllLensLib without a kept import closes nothing.
    const std::size_t open = pictureDocuments().size();
    // The picture was made by newPicture and not by ImportImage, so there is nothing from which it
    // could be made again. It has to stay open, as closing it first would lose the client's work.
    const QDBusMessage refused = method("UndoAllLensLib", {turned_name});
    EXPECT_FALSE(refused.arguments().value(0).toBool());
    EXPECT_EQ(pictureDocuments().size(), open);
    EXPECT_NE(app::automation::resolvePictureName(turned_name.toStdString().c_str()), nullptr);
    // With one: the picture closed and made again from the import.
    image_io::Image slide;
    slide.width = 6;
    slide.height = 5;
    slide.rgba.assign(6 * 5 * 4, 200);
    const std::string file = folder_.path() + "slide.png";
    ASSERT_TRUE(image_io::savePng(file, slide).ok());
    object()->slideImagePath = file;
    const std::int32_t rect[4] = {0, 0, 6, 5};
    std::copy(rect, rect + 4, object()->slideRect);
    const QDBusMessage imported = method("ImportImage");
    ASSERT_TRUE(imported.arguments().value(0).toBool());
    const QString first = imported.arguments().value(1).toString();
    settle();
    EXPECT_TRUE(method("ApplyLensLib", {first, lens_path, noArray(), noArray(), noArray(), noArray()})
                    .arguments()
                    .value(0)
                    .toBool());
    const QDBusMessage again = method("UndoAllLensLib", {first});
    ASSERT_TRUE(again.arguments().value(0).toBool());
    settle();
    const QString remade = again.arguments().value(1).toString();
    // The picture made again is another document under another name. A client has to go on with
    // the name from this answer, because the old one no longer stands for anything.
    EXPECT_NE(remade, first);
    PICTURE* fresh = app::automation::resolvePictureName(remade.toStdString().c_str());
    ASSERT_NE(fresh, nullptr);
    const std::vector<std::uint8_t> back = pixels(fresh);
    ASSERT_EQ(back.size(), 6u * 5 * 4);
    EXPECT_EQ(back[1], 200);
    EXPECT_TRUE(modalsAsExpected());
}

// The source records of a lens library: sorted by number, 60 bytes each,
// the slot tags those of the slots now (set after the library was made).
TEST_F(AutomationLibraryTest, SourceRecordsCarryTheSlotsCurrentTags) {
    const QString lens = QString::fromStdString(sourceLibrary("sources.OPL"));
    ASSERT_FALSE(lens.isEmpty());
    struct Case {
        std::int16_t tag_one, tag_three;
    };
    for (const Case& c : {Case{7, 9}, Case{4, -1}}) {
        SCOPED_TRACE(c.tag_one);
        // The tags are set by index, one less than the number of the source: source 1 lies at
        // index 0 and source 3 at index 2. They are changed after the library was written, so a
        // tag stored in the file would not match.
        SRC_PICTURE::setSlotTag(0, c.tag_one);
        SRC_PICTURE::setSlotTag(2, c.tag_three);
        const QDBusMessage got = method("GetLibSrcImageInfo", {lens});
        ASSERT_EQ(got.arguments().value(0).toInt(), 2);
        const OutArray a = outArray(got.arguments().value(1));
        EXPECT_EQ(a.dims, (std::vector<std::uint32_t>{120}));
        ASSERT_EQ(a.bytes.size(), 120);
        const auto* r = reinterpret_cast<const std::uint8_t*>(a.bytes.constData());
        // The first record has to be that of source 1 and the second that of source 3, although
        // the library holds them the other way round. Each starts at i * 60.
        for (auto [i, number, tag, box] : {std::tuple{0, 1, c.tag_one, SOURCE_ONE}, std::tuple{1, 3, c.tag_three, SOURCE_THREE}}) {
            const std::uint8_t* record = r + i * 60;
            EXPECT_EQ(SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::SLOT_FOUND_OFFSET), number);
            EXPECT_EQ(SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::TAG_OFFSET), tag);
            float found[4];
            SOURCE_INFO_LIST::viewBox(record, SOURCE_INFO_LIST::FOUND_BOX_OFFSET, found);
            // The record keeps the box as top, left, right, bottom, so the expected values are
            // listed in that order.
            EXPECT_EQ(std::vector<float>(found, found + 4),
                      (std::vector<float>{float(box.top), float(box.left), float(box.right), float(box.bottom)}));
            EXPECT_FLOAT_EQ(SOURCE_INFO_LIST::viewFloat(record, SOURCE_INFO_LIST::X_SCALE_OFFSET), 1.0f);
        }
    }
    // An animation library whose second key frame shows source 2: one
    // record, its box the lens's.
    const std::string anim = folder_.path() + "sources.PAL";
    {
        VL_PATH path(anim.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        library->create(30, 20, RGBA8, 72.0f, nullptr);
        const auto key = [&library](const char* name, std::int32_t count) {
            library->revertToCurrent(TRUE);
            library->snapshot(name);
            library->setCkptValue(name, count);
            library->revertToCurrent(TRUE);
        };
        // The first key frame is taken before the lens is added and the second after it, so source
        // 2 belongs to "F1" alone. One record in the answer shows that all key frames are looked
        // through and not just the first.
        key("F0", 3);
        LENS* lens = nullptr;
        library->addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 4), LONG_POINT(20, 16)), "test"), &lens);
        ASSERT_NE(lens, nullptr);
        LENS_TRANSFORM_EFFECT_OP op;
        op.setSrcPicture(2);
        lens->addOp(&op, nullptr, nullptr, library.get());
        library->noteLensAdded(lens);
        library->softCommit();
        key("F1", 0);
        library->close(FALSE);
        ASSERT_FALSE(statusFailed()) << statusCode() << " " << statusLocation();
    }
    SRC_PICTURE::setSlotTag(1, 5);
    const QDBusMessage animated = method("GetLibSrcImageInfo", {QString::fromStdString(anim)});
    ASSERT_EQ(animated.arguments().value(0).toInt(), 1);
    const OutArray one = outArray(animated.arguments().value(1));
    ASSERT_EQ(one.bytes.size(), 60);
    const auto* record = reinterpret_cast<const std::uint8_t*>(one.bytes.constData());
    EXPECT_EQ(SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::SLOT_FOUND_OFFSET), 2);
    // Reading the animation only reads: the slot keeps its tag, which the
    // record carries.
    EXPECT_EQ(SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::TAG_OFFSET), 5);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(1), 5);
    float found[4];
    SOURCE_INFO_LIST::viewBox(record, SOURCE_INFO_LIST::FOUND_BOX_OFFSET, found);
    EXPECT_EQ(std::vector<float>(found, found + 4), (std::vector<float>{4, 4, 20, 16}));
    // The tags are static and outlive the picture, the object and the fixture. Setting them back
    // to -1, the value of a slot without a tag, keeps them out of the tests that run later in this
    // process.
    SRC_PICTURE::setSlotTag(0, -1);
    SRC_PICTURE::setSlotTag(1, -1);
    SRC_PICTURE::setSlotTag(2, -1);
    // Another kind of file, and a library without source ops: nothing.
    const std::string texts_only = lensLibrary("two.OPL", 80, 60);
    for (const std::string& other : {folder_.path() + "x.txt", texts_only}) {
        const QDBusMessage none = method("GetLibSrcImageInfo", {QString::fromStdString(other)});
        EXPECT_EQ(none.arguments().value(0).toInt(), 0);
        EXPECT_TRUE(outArray(none.arguments().value(1)).bytes.isEmpty());
    }
    EXPECT_TRUE(modalsAsExpected());
}

// The replace information, byte by byte: the colour word alone; texts,
// sources and the size with their offsets; the bevel, the source shapes
// and the lens infos; the size and in-between counts of an animation.
TEST_F(AutomationLibraryTest, ReplaceInformationLaysOutItsSectionsInBitOrder) {
    const QString lens = QString::fromStdString(sourceLibrary("sources.OPL"));
    ASSERT_FALSE(lens.isEmpty());
    // Checks that the call succeeded and returns its two arrays: first the offsets, then the data
    // in which the sections lie one after the other.
    const auto ask = [this](const QString& path, std::int32_t request) {
        const QDBusMessage got = method("GetLibReplaceInfo", {path, request});
        EXPECT_TRUE(got.arguments().value(0).toBool()) << request;
        return std::pair{outArray(got.arguments().value(1)), outArray(got.arguments().value(2))};
    };
    // Bit 17 alone: no offsets, the word 0x00FFFFFF.
    {
        const auto [offsets, data] = ask(lens, 0x20000);
        EXPECT_TRUE(offsets.bytes.isEmpty());
        EXPECT_TRUE(offsets.dims.empty());
        // The number 0x00FFFFFF with its low byte first is FF FF FF 00. The length is given
        // because the last byte is zero and would otherwise end the text.
        EXPECT_EQ(data.bytes, QByteArray("\xFF\xFF\xFF\x00", 4));
        EXPECT_EQ(data.dims, (std::vector<std::uint32_t>{4}));
    }
    // Bits 0, 1 and 16: the text "ab" (106 bytes), two source records as
    // GetLibSrcImageInfo gives them, the library's width and height.
    {
        const OutArray sources = outArray(method("GetLibSrcImageInfo", {lens}).arguments().value(1));
        const QDBusMessage sizes = method("FetchLensLibThumbnail", {lens, 0});
        const std::int32_t w = sizes.arguments().value(3).toInt(), h = sizes.arguments().value(4).toInt();
        const auto [offsets, data] = ask(lens, 0x10003);
        // The first section starts at 0 and has no offset of its own. The texts take 106 bytes, so
        // the sources start at 106; two records of 60 take it to 226, where the size starts. Two
        // more numbers of 4 bytes make 234 in all.
        EXPECT_EQ(int32s(offsets.bytes, 0, 2), (std::vector<std::int32_t>{106, 226}));
        EXPECT_EQ(offsets.dims, (std::vector<std::uint32_t>{8}));
        ASSERT_EQ(data.bytes.size(), 234);
        EXPECT_EQ(int32s(data.bytes, 96, 1), (std::vector<std::int32_t>{2}));
        EXPECT_EQ(data.bytes.mid(100, 6), QByteArray("ab\0\0\0\0", 6));
        EXPECT_EQ(QByteArray(data.bytes.constData() + 4), QByteArray("DejaVu Sans"));
        EXPECT_EQ(data.bytes.mid(106, 120), sources.bytes);
        EXPECT_EQ(int32s(data.bytes, 226, 2), (std::vector<std::int32_t>{w, h}));
        EXPECT_GT(w, 0);
    }
    // Bits 2, 4 and 5: no bevel (an empty section), a source shape per
    // transform in the order met (3, then 1), a lens info per transform.
    {
        const auto [offsets, data] = ask(lens, 0x34);
        // Two offsets for three sections. The empty bevel section makes the first one 0, so the
        // shapes start at the beginning of the data and the lens infos at at[1].
        const std::vector<std::int32_t> at = int32s(offsets.bytes, 0, 2);
        ASSERT_EQ(offsets.bytes.size(), 8);
        EXPECT_EQ(at[0], 0);
        // Each shape: 24 bytes, then its codes, counts and points.
        qsizetype p = at[0];
        std::vector<std::int16_t> slots;
        while (p + 24 <= at[1]) {
            std::int16_t slot = 0;
            std::memcpy(&slot, data.bytes.constData() + p, 2);
            slots.push_back(slot);
            // Five numbers that follow the slot: a zero where a pointer stood, the number of
            // codes, the number of counts, one that is not used here, and the number of points.
            // The size of the shape is worked out from them.
            const std::vector<std::int32_t> head = int32s(data.bytes, p + 4, 5);
            EXPECT_EQ(head[0], 0) << "no address leaves the program";
            EXPECT_GE(head[1], 1);
            EXPECT_GE(head[4], 3);
            // Codes take 2 bytes each, counts 4 and points 8, on top of the 24 of the head. The
            // walk has to end exactly at the start of the next section; a wrong size for any part
            // would miss it.
            p += 24 + head[1] * 2 + head[2] * 4 + qsizetype(head[4]) * 8;
        }
        EXPECT_EQ(p, at[1]);
        EXPECT_EQ(slots, (std::vector<std::int16_t>{3, 1}));
        ASSERT_EQ(data.bytes.size(), at[1] + 48);
        std::vector<std::int32_t> numbers;
        // Each lens info has 24 bytes: the box as four floats at the start and the number of the
        // source at 20. The order is again that of the lenses in the library, 3 before 1.
        for (int i = 0; i < 2; ++i) numbers.push_back(int32s(data.bytes, at[1] + i * 24 + 20, 1)[0]);
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{3, 1}));
        float box[4];
        std::memcpy(box, data.bytes.constData() + at[1], 16);
        EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{10, 10, 20, 20}));
    }
    // An animation library: bits 16 and 18, its size and three counts.
    {
        const QString anim = QString::fromStdString(animationLibrary("walk.PAL", {3, 5, 7, 0}));
        const auto [offsets, data] = ask(anim, 0x50000);
        // Width and height take the first 8 bytes, so the counts start at 8. The three counts
        // leave out the last key frame, as in GetAnimLibInterFrameNumArray, and 5 numbers make 20
        // bytes.
        EXPECT_EQ(int32s(offsets.bytes, 0, 1), (std::vector<std::int32_t>{8}));
        EXPECT_EQ(offsets.bytes.size(), 4);
        EXPECT_EQ(int32s(data.bytes, 0, 5), (std::vector<std::int32_t>{30, 20, 3, 5, 7}));
        EXPECT_EQ(data.bytes.size(), 20);
    }
    // Nothing found and none of bits 16-18: TRUE, both arrays empty.
    {
        const auto [offsets, data] = ask(QString::fromStdString(folder_.path() + "x.txt"), 0x3);
        EXPECT_TRUE(offsets.bytes.isEmpty());
        EXPECT_TRUE(data.bytes.isEmpty());
    }
    // A library that cannot be read: the failure shown, FALSE, both arrays
    // empty.
    {
        expectModal("the read error", [](QWidget* modal) {
            QAbstractButton* ok = buttonLabelled(modal, {QStringLiteral("OK")});
            if (ok) QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        const QDBusMessage got =
            method("GetLibReplaceInfo", {QString::fromStdString(folder_.path() + "missing.OPL"), 0x30003});
        EXPECT_FALSE(got.arguments().value(0).toBool());
        EXPECT_TRUE(outArray(got.arguments().value(1)).bytes.isEmpty());
        EXPECT_TRUE(outArray(got.arguments().value(2)).bytes.isEmpty());
    }
    EXPECT_TRUE(modalsAsExpected());
}

// Key frames that differ (the second adds a Negative lens): the last
// frame stands apart and is held for the pause given.
TEST_F(AutomationLibraryTest, TheAnimatedGifHoldsItsLastFrameForThePause) {
    const std::string name = newPicture(60, 40);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    frame()->setAnimationLibraryMode(true);
    frame()->RefreshKeyframes(true);
    platform::ui::sendMessage(frame(), 1142);
    // The lens is added between the two messages that take a key frame. This is the difference
    // from makeKeyframes, where both are alike and the last frame would be folded into the first.
    ASSERT_TRUE(negativeLens(QPoint(10, 8), QPoint(40, 30)));
    picture->dropSelection(FALSE);
    platform::ui::sendMessage(frame(), 1142);
    platform::ui::sendMessage(frame(), 1149, 0, 2);
    frame()->keyframeDlg()->strip().SelectAll(true);
    picture->revertToCurrent(FALSE);
    QApplication::processEvents();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    for (const auto& [rate, pause] : {std::pair{10.0, 2.0}, std::pair{5.0, 3.0}}) {
        SCOPED_TRACE(rate);
        const std::string gif = folder_.path() + "paused" + std::to_string(int(rate)) + ".gif";
        EXPECT_TRUE(method("SaveDocumentAsAnimated",
                           {QString::fromStdString(name), QString::fromStdString(gif), 256, rate, pause})
                        .arguments().value(0).toBool());
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T;"), QString::fromStdString(gif)});
        ASSERT_TRUE(identify.waitForFinished(30000));
        const QStringList delays =
            QString::fromUtf8(identify.readAllStandardOutput()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The in-betweens do not show the new lens yet: the first three of
        // the four frames are alike and fold into one (the delay, then +4
        // for each folded frame's delay); the last frame shows the lens.
        ASSERT_EQ(delays.size(), 2) << delays.join(QLatin1Char(' ')).toStdString();
        // At 10 a second the delay is 10, so the folded frames are held for 10 + 2 * 14 = 38 and
        // the last one for 200. At 5 a second it is 20 + 2 * 24 = 68 and 300. The pause replaces
        // the delay of the last frame and is not added to it.
        const int delay = int(100 / rate);
        EXPECT_EQ(delays.front().toInt(), delay + 2 * (delay + 4)) << delays.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(delays.back().toInt(), int(pause * 100)) << delays.join(QLatin1Char(' ')).toStdString();
    }
    app::automation::setAutomationMode(app::automation::MODE_NONE);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(AutomationLibraryTest, InBetweenCountsComeOnlyAsByteArrays) {
    const std::string name = newPicture(24, 16);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    makeKeyframes(frame(), picture);
    // A variant of 32-bit values is no array here.
    const QVariant ints = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QList<int>{4, 4})));
    EXPECT_FALSE(method("SetInterFrameNums", {QString::fromStdString(name), ints}).arguments().value(0).toBool());
    // Two 32-bit numbers as 8 plain bytes, one for each key frame: 6 after the first and 1 for the
    // second. The list of integers above holds numbers just as good, but the form alone has it
    // refused.
    QByteArray counts(8, 0);
    const std::int32_t values[2] = {6, 1};
    std::memcpy(counts.data(), values, 8);
    EXPECT_TRUE(method("SetInterFrameNums", {QString::fromStdString(name), bytesIn(counts)}).arguments().value(0).toBool());
    EXPECT_EQ(frame()->keyframeDlg()->GetKeyframe(0)->value1, 6);
    // The length through the panel's own handling: the first new length
    // fixes each count's share (7 of 2 x rate frames), the second rescales
    // the counts by it (7 of 4 x rate: 14 less the panel's rounding, 13).
    EXPECT_EQ(setProperty("AnimLength", 2.0).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(frame()->keyframeDlg()->GetKeyframe(0)->value1, 6);
    EXPECT_EQ(setProperty("AnimLength", 4.0).type(), QDBusMessage::ReplyMessage);
    EXPECT_NEAR(frame()->keyframeDlg()->length(), 4.0f, 1e-6);
    EXPECT_EQ(frame()->keyframeDlg()->GetKeyframe(0)->value1, 13);
    EXPECT_FALSE(method("SetInterFrameNums", {QStringLiteral("/no/such.vtl"), bytesIn(counts)}).arguments().value(0).toBool());
    EXPECT_TRUE(modalsAsExpected());
}

// The zoom level of the current window as the import's progress reports.
class ImportZoomWatch : public CountedRenderCallback {
public:
    // Names the pixel format in which the callback would take frames. Frames are ignored by this
    // class; it is passed along for its Progress, and all three functions return 0, so the import
    // goes on.
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 32;
        return 0;
    }
    std::int32_t Frame(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t Progress(float, float) override {
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        // The window or its canvas can be absent while progress is reported, and such a report is
        // passed over. The test asks for at least one recorded level, so a watch that saw nothing
        // fails.
        if (bred && bred->viewCanvas()) levels.push_back(bred->viewCanvas()->viewZoomLevel());
        return 0;
    }
    std::vector<std::int32_t> levels;
};

// ApplyAnimLib imports a large picture zoomed out, one level per whole 128
// pixels of its longer side, and gives the window its level back.
TEST_F(AutomationLibraryTest, LargePicturesTakeTheAnimationZoomedOut) {
    struct Case {
        std::int32_t w, h, level, lowest;
    };
    int made = 0;
    // 300 holds 128 twice, so the import runs at level -2; 100 does not hold it once and stays at
    // 0. In the third case the window is at -2 already and stays there, which shows that the level
    // is set and not lowered by a further two.
    for (const Case& c : {Case{300, 200, 0, -2}, Case{100, 100, 0, 0}, Case{300, 200, -2, -2}}) {
        SCOPED_TRACE(c.w * 10 + c.level);
        const std::string anim = animationLibrary("zoom" + std::to_string(made++) + ".PAL", {1, 0});
        const std::string name = newPicture(c.w, c.h);
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        ASSERT_NE(bred, nullptr);
        bred->viewCanvas()->setZoom(c.level);
        ImportZoomWatch watch;
        app::automation::CBackDoor* door = static_cast<app::automation::CBackDoor*>(g_pBackDoor);
        // The watch lives on the stack of this round, so it is taken out again right after the
        // call, before any check can leave the test with the program still holding its address.
        ASSERT_EQ(door->table->SetProgressCallback(door, &watch), 0);
        const QDBusMessage reply = method("ApplyAnimLib", {QString::fromStdString(name), QString::fromStdString(anim),
                                                           noArray(), noArray(), noArray(), noArray(), QString(), QString()});
        EXPECT_EQ(door->table->ClearProgressCallback(door), 0);
        EXPECT_TRUE(reply.arguments().value(0).toBool());
        ASSERT_FALSE(watch.levels.empty());
        // The lowest level seen counts, since reports may also come before the zoom changes or
        // after it has been put back. The window's level is compared on its own after that.
        EXPECT_EQ(*std::min_element(watch.levels.begin(), watch.levels.end()), c.lowest);
        EXPECT_EQ(bred->viewCanvas()->viewZoomLevel(), c.level);
        PICTURE* picture = app::automation::resolvePictureName(name.c_str());
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->isFastMode());
        EXPECT_TRUE(frame()->animationLibraryMode());
        // The import leaves the main window in animation mode. It is switched back and the
        // document closed, so that each case starts from the same state.
        frame()->setAnimationLibraryMode(false);
        EXPECT_TRUE(method("CloseDoc", {QString::fromStdString(name)}).arguments().value(0).toBool());
        settle();
    }
    EXPECT_TRUE(modalsAsExpected());
}

// The built program started for a client (-Automation, as the bus's
// activation file starts it): hidden, ended with its last object unless a
// client showed it; driven by gdbus alone.
class AutomationStartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().isEmpty()); }
    // The second half of the test leaves the program running on purpose, and a failed check can do
    // so as well. It is killed here, while the bus and its home folder are still there.
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }
    QString gdbusCall(const QString& path, const QString& method, const QStringList& args = {}) {
        // A plain wait is enough here: the program is a process of its own with its own event
        // loop, so nothing in this process has to run for it to answer.
        QProcess process;
        process.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--address"),
                                                           bus_.address(), QStringLiteral("--dest"),
                                                           QLatin1String(BUS_NAME), QStringLiteral("--object-path"),
                                                           path, QStringLiteral("--method"), method} +
                                                   args);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void startProgram() {
        // The copied environment is changed for the child alone: the private bus in place of the
        // session's, and Qt's offscreen platform, so that no display is needed. The environment of
        // the test stays as it was.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QStringLiteral(GLIMMORA_PROGRAM), {QStringLiteral("-Automation")});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // The factory answers once the program has registered.
        QElapsedTimer clock;
        clock.start();
        // Ends when the factory answers the ping with an empty reply, when the program stops, or
        // after 60 seconds. The wait of 200 ms between two pings also notices an early end of the
        // program, which the check after the loop then reports.
        while (clock.elapsed() < 60000 && program_.state() == QProcess::Running) {
            if (gdbusCall(QLatin1String(FACTORY_PATH), QStringLiteral("org.freedesktop.DBus.Peer.Ping")) == "()") break;
            program_.waitForFinished(200);
        }
        ASSERT_EQ(program_.state(), QProcess::Running);
    }
    // The object path of gdbus's answer "(objectpath '/...',)".
    static QString objectPath(const QString& answer) {
        const qsizetype a = answer.indexOf(QLatin1Char('\'')), b = answer.lastIndexOf(QLatin1Char('\''));
        return a >= 0 && b > a ? answer.mid(a + 1, b - a - 1) : QString();
    }

    // The home, the bus and the program are built in this order and destroyed in the opposite one,
    // so the process goes first and the things it uses go after it.
    ProgramHome home_;
    PrivateBus bus_;
    QProcess program_;
};

TEST_F(AutomationStartTest, ThePictureLessProgramEndsWithItsLastObjectUnlessShown) {
    // The object belongs to the connection that made it: a client of its
    // own keeps it while gdbus's one-shot connections call it.
    QDBusConnection client = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("start-client"));
    ASSERT_TRUE(client.isConnected());
    auto create = [&] {
        return waitFor(client.asyncCall(QDBusMessage::createMethodCall(QLatin1String(BUS_NAME), QLatin1String(FACTORY_PATH),
                                                                       QLatin1String(FACTORY_INTERFACE),
                                                                       QStringLiteral("CreateObject"))
                                            << QLatin1String(INTERFACE_NAME)))
            .arguments()
            .value(0)
            .value<QDBusObjectPath>()
            .path();
    };
    auto release = [&](const QString& path) {
        waitFor(client.asyncCall(
            QDBusMessage::createMethodCall(QLatin1String(BUS_NAME), path, QLatin1String(INTERFACE_NAME), QStringLiteral("Release"))));
    };
    // An ASSERT inside a helper leaves the helper and not the test, so the call is wrapped to stop
    // here when the program did not come up.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString path = create();
    ASSERT_TRUE(path.startsWith(QStringLiteral("/com/tallowin/Glimmora/objects/"))) << path.toStdString();
    EXPECT_EQ(gdbusCall(path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                        {QLatin1String(INTERFACE_NAME), QStringLiteral("Visible")}),
              QStringLiteral("(<false>,)"));
    EXPECT_EQ(gdbusCall(path, QStringLiteral("Zell.Interface.Initialize"), {QStringLiteral("1")}), QStringLiteral("(true,)"));
    // The window was never shown, so the release of the last object is the signal to end. The
    // program has to go by itself within 20 seconds with exit code 0; nothing in the test asks it
    // to.
    release(path);
    EXPECT_TRUE(program_.waitForFinished(20000));
    EXPECT_EQ(program_.exitCode(), 0);

    // Shown by a client, it stays after the last object.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString shown = create();
    ASSERT_FALSE(shown.isEmpty());
    // Showing the window makes the program the user's as well as the client's. The same release as
    // before must then leave it running.
    gdbusCall(shown, QStringLiteral("org.freedesktop.DBus.Properties.Set"),
              {QLatin1String(INTERFACE_NAME), QStringLiteral("Visible"), QStringLiteral("<true>")});
    release(shown);
    // Absence can only be shown by waiting: the program gets 3 seconds in which it could end. The
    // state is asked as well, since a false answer from the wait alone does not say that the
    // process is still running.
    EXPECT_FALSE(program_.waitForFinished(3000));
    EXPECT_EQ(program_.state(), QProcess::Running);
    QDBusConnection::disconnectFromBus(QStringLiteral("start-client"));
}

}  // namespace

#include "automation_bus_test.moc"
