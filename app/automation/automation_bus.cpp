/*
 * Puts automation objects on the D-Bus session bus and turns incoming calls into calls on
 * CInterface and CMovieProcess. start() registers one virtual object for the factory path and the
 * paths below it, so handleMessage() receives the calls, queues them and lets drain() run them one
 * at a time. dispatch() then picks the factory, a movie object, the property access or the member
 * switch, and sends the reply itself. TABLE drives the introspection text, the lookup of names and
 * the check of argument types. The objects sit in objects_ under their path, each with the client
 * that made it, and go by Release, when that client leaves the bus, or in stop(). One client at a
 * time can hold the event sink that the signals are sent to.
 */
#include "app/automation/automation_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "app/automation/interface.h"
#include "app/automation/movie_process.h"

namespace app::automation {

namespace {

// The same name must be given to connectToBus and disconnectFromBus, as QtDBus keeps its
// connections by name. A name of its own keeps this connection apart from the process's default
// session connection.
constexpr const char* CONNECTION_NAME = "glimmora-automation";
// The trailing slash matters: createObject() appends a number to this, and introspect() cuts off
// exactly this length to get the node's name. The parent node's path, without the slash, is
// written out where it is compared.
constexpr const char* OBJECTS_PATH = "/com/tallowin/Glimmora/objects/";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char* INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* NOT_SUPPORTED = "org.freedesktop.DBus.Error.NotSupported";
// These identifiers only appear as annotations in the introspection text. No call is matched
// against them; createObject() chooses by the names INTERFACE_NAME and MOVIE_PROCESS_NAME.
constexpr const char* CLASS_ID = "{9CD24E11-DA63-11D3-B528-0060083EE480}";
constexpr const char* INTERFACE_ID = "{428ECB67-6F59-11D2-B2D5-0060083341B6}";
constexpr const char* EVENT_ID = "{C9BD00F1-3FA3-11D3-9C55-006097C2A998}";
constexpr const char* MOVIE_CLASS_ID = "{AA87D2D1-59C5-4579-AE32-B6BC8D92E925}";
constexpr const char* MOVIE_INTERFACE_ID = "{D206A85F-02F6-4E98-9FA8-6E3C5B1BA038}";

// Property entries: in the type, out "rw" or "r" (a set taken and ignored
// is still "readwrite", as the table has it).
const std::vector<DispatchMember> TABLE = {
    {1, "LensLibDir", true, "s", "rw", true},
    {2, "AnimLibDir", true, "s", "rw", true},
    {3, "Visible", true, "b", "rw", true},
    {4, "Attributions", true, "i", "rw", true},
    {5, "LensLibSubdir", true, "s", "rw", true},
    {6, "AnimLibSubdir", true, "s", "rw", true},
    {7, "AppDir", true, "s", "rw", true},
    {8, "AnimLength", true, "d", "rw", true},
    {9, "FrameRate", true, "i", "rw", true},
    {10, "LoopPause", true, "d", "rw", true},
    {11, "LoopOn", true, "b", "rw", true},
    {12, "ExportDir", true, "s", "rw", true},
    {13, "UserName", true, "s", "rw", true},
    {14, "CompanyName", true, "s", "rw", true},
    {15, "HostBgColor", true, "i", "rw", true},
    {16, "AviOption", true, "v", "rw", true},
    {17, "WorkingDir", true, "s", "rw", true},
    {18, "UseBackgroundFlag", true, "b", "rw", true},
    {19, "FetchLensLibThumbnail", false, "s path,i bytesPerPixel", "b result,i bytesPerPixel,v pixels,i width,i height", true},
    {20, "FetchAnimLibThumbnail", false, "s path,i first,i count,i bytesPerPixel",
     "b result,i bytesPerPixel,v frames,i width,i height", true},
    {21, "AnimLibFrameCount", false, "s path", "i result", true},
    {22, "FetchImageThumbnail", false, "i maxWidth,i maxHeight,i bytesPerPixel", "b result,i bytesPerPixel,v pixels", true},
    {23, "ImportImage", false, "", "b result,s picture", true},
    {24, "ExportImage", false, "s picture", "b result,s path", true},
    {25, "CloseDoc", false, "s picture", "b result", true},
    {26, "GetLibTextInfo", false, "s path", "i result,v texts", true},
    {27, "ApplyLensLib", false, "s picture,s path,v placement,v texts,v sources,v rectangle", "b result,v rectangle", true},
    {28, "ApplyAnimLib", false, "s picture,s path,v placement,v texts,v sources,v counts,s first,s last", "b result", true},
    {29, "UndoLensLib", false, "s picture,b all", "b result", true},
    {30, "UndoAnimLib", false, "s picture", "b result,s picture", true},
    {31, "GetDocSize", false, "s picture", "b result,i width,i height", true},
    {32, "UndoAllLensLib", false, "s picture", "b result,s picture", true},
    {33, "PreviewAnim", false, "s picture,i width,i height", "b result", true},
    {34, "BeginProgressDisplay", false, "i first,i second,b third", "b result", true},
    {35, "EndProgressDisplay", false, "", "b result", true},
    {36, "GetAnimLibInterFrameNumArray", false, "s path", "b result,v counts", true},
    {37, "SetInterFrameNums", false, "s picture,v counts", "b result", true},
    {38, "Initialize", false, "i mode", "b result", true},
    {39, "Terminate", false, "", "b result", true},
    {40, "KeepAppliedEffect", false, "s picture", "b result", true},
    {41, "RedoLensLib", false, "s picture", "b result", true},
    {42, "FlattenAll", false, "s picture", "b result", true},
    {43, "RenderAnim", false, "s picture", "b result", true},
    {44, "CancelAVIFile", false, "", "b result", true},
    {47, "SetupBackground", false, "v pixels,i a,i b,i c,i d,i e,i f,i g,s path", "b result", true},
    {48, "ExportAviFile", false, "s picture,s path,v options,d rate,d pause", "b result", true},
    {49, "FetchUnmodifiedImageThumbnail", false, "i maxWidth,i maxHeight,i bytesPerPixel",
     "b result,i bytesPerPixel,v pixels", true},
    {50, "GetLibSrcImageInfo", false, "s path", "i result,v sources", true},
    {51, "GetSrcFileName", false, "n slot", "b result,s path", true},
    {52, "GetSourceImage", false, "n slot,s path,i width,i height,b flag", "b result,v pixels,i width,i height", true},
    {53, "GetImageSize", false, "n slot,s path", "b result,i width,i height", true},
    {54, "SetRecentImagePath", false, "n slot,s path", "b result", true},
    {55, "GetNumberOfRecentImages", false, "", "n result,n count", true},
    {56, "GetRecentImage", false, "n slot,i width,i height", "b result,s path,v pixels,i width,i height", true},
    {57, "OpenPicture", false, "s path", "s result", true},
    {58, "NewPicture", false, "i width,i height,i color", "s result", true},
    {59, "SetSrcImage", false, "n slot,s path", "b result", true},
    {60, "GetSrcUpdateMethod", false, "n slot", "b result,n method", true},
    {61, "SaveDocumentAs", false, "s picture,s path,i options", "b result", true},
    {62, "SaveDocumentAsAnimated", false, "s picture,s path,i options,d rate,d pause", "b result", true},
    {63, "SetupBackgroundFromFile", false, "s path", "b result", true},
    {64, "ReadRecentSrcThumbnails", false, "", "b result,n count,v thumbnails", true},
    {65, "WriteRecentSrcThumbnails", false, "n count,v thumbnails", "b result", true},
    {66, "GetLibReplaceInfo", false, "s path,i options", "b result,v offsets,v data", true},
};

// One entry of a table list: "i width" becomes type "i" and name "width".
struct Arg {
    QString type, name;
};
// Splits a list of the table at its commas and each part at its space: "s path,i bytesPerPixel"
// gives {s, path} and {i, bytesPerPixel}. An empty list gives no arguments. A space after a comma
// would shift the words and leave the type empty, so the table's lists must be written without
// one.
std::vector<Arg> argsOf(const char* list) {
    std::vector<Arg> args;
    for (const QString& part : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.split(QLatin1Char(' '));
        args.push_back({words.value(0), words.value(1)});
    }
    return args;
}
// Joins the types into a D-Bus signature: "n slot,s path,i width,i height,b flag" becomes "nsiib".
// callMember() compares this with the signature of the message.
QString signatureOf(const char* list) {
    QString signature;
    for (const Arg& a : argsOf(list)) signature += a.type;
    return signature;
}

// Compares exactly, including case, and returns null for an unknown name. The pointer goes into
// the constant TABLE, so it stays good after the call. Properties and methods share the table, so
// callers must check the property flag.
const DispatchMember* findMember(const QString& name) {
    for (const DispatchMember& m : TABLE)
        if (name == QLatin1String(m.name)) return &m;
    return nullptr;
}

// Reads an optional byte block out of a variant argument. Only a byte array counts as present; a
// value of another type leaves present unset and the bytes empty, which is how a client can pass
// "nothing" in a v argument. An empty byte array is still present, with no bytes.
ByteArg byteArg(const QVariant& value) {
    ByteArg arg;
    // A v argument arrives wrapped in QDBusVariant, so its type can only be tested after one layer
    // is taken off.
    const QVariant inner = value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    if (inner.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = inner.toByteArray();
        arg.present = true;
        arg.bytes.assign(bytes.begin(), bytes.end());
    }
    return arg;
}

// Packs an array as a variant holding the structure (auay): the dimensions first, then the raw
// bytes. Dimensions 4 and 3 go out as a list of two numbers followed by one flat block, so the
// client needs the list to find rows and elements. The bytes are copied, so the reply does not
// depend on the array afterwards.
QVariant arrayOut(const ByteArray& array) {
    QDBusArgument out;
    out.beginStructure();
    QList<uint> dims;
    for (std::uint32_t d : array.dims) dims << d;
    out << dims;
    out << QByteArray(reinterpret_cast<const char*>(array.bytes.data()), static_cast<qsizetype>(array.bytes.size()));
    out.endStructure();
    // The inner QVariant carries the marshalled structure and the QDBusVariant around it makes the
    // value go out as v, the type the table gives for arrays.
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(out)));
}

// Text crosses between Qt and the automation classes as UTF-8 in both directions; qs() is the
// reverse.
std::string text(const QVariant& v) { return v.toString().toStdString(); }
QVariant qs(const std::string& s) { return QVariant(QString::fromStdString(s)); }

}  // namespace

const std::vector<DispatchMember>& dispatchTable() { return TABLE; }

// Writes the interface description from TABLE, so what a client reads here is what callMember()
// checks against. Properties need only the type in their first list, while methods get one arg
// element per list entry, in and out. Each member also carries its table number as an annotation.
QString interfaceIntrospection() {
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(INTERFACE_NAME));
    xml += QStringLiteral("    <annotation name=\"com.tallowin.Glimmora.ClassId\" value=\"%1\"/>\n").arg(QLatin1String(CLASS_ID));
    xml += QStringLiteral("    <annotation name=\"com.tallowin.Glimmora.InterfaceId\" value=\"%1\"/>\n")
               .arg(QLatin1String(INTERFACE_ID));
    xml += QStringLiteral("    <annotation name=\"com.tallowin.Glimmora.EventInterfaceId\" value=\"%1\"/>\n")
               .arg(QLatin1String(EVENT_ID));
    const auto id = [](std::int32_t n) {
        return QStringLiteral("      <annotation name=\"com.tallowin.Glimmora.DispId\" value=\"%1\"/>\n").arg(n);
    };
    for (const DispatchMember& m : TABLE) {
        if (m.property) {
            // Every property is announced as readwrite, including AppDir and AviOption, because
            // properties() accepts a set of those and answers it normally.
            xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"readwrite\">\n")
                       .arg(QLatin1String(m.name), QLatin1String(m.in));
            xml += id(m.id) + QStringLiteral("    </property>\n");
            continue;
        }
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(m.name));
        xml += id(m.id);
        for (const Arg& a : argsOf(m.in))
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n").arg(a.name, a.type);
        for (const Arg& a : argsOf(m.out))
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"out\"/>\n").arg(a.name, a.type);
        xml += QStringLiteral("    </method>\n");
    }
    // These members have no row and no number in the table. callMember() handles the three methods
    // before its table lookup, and the two signals are sent by sendFrame() and fireLibraryFile();
    // a change to their arguments must be made in both places.
    xml += QStringLiteral(
        "    <method name=\"Release\"/>\n"
        "    <method name=\"Advise\">\n      <arg name=\"result\" type=\"b\" direction=\"out\"/>\n    </method>\n"
        "    <method name=\"Unadvise\">\n      <arg name=\"result\" type=\"b\" direction=\"out\"/>\n    </method>\n"
        "    <signal name=\"OnFrame\">\n      <arg name=\"bytesPerPixel\" type=\"i\"/>\n"
        "      <arg name=\"frame\" type=\"v\"/>\n    </signal>\n"
        "    <signal name=\"OnLibraryFile\">\n      <arg name=\"kind\" type=\"i\"/>\n"
        "      <arg name=\"value\" type=\"i\"/>\n      <arg name=\"path\" type=\"s\"/>\n    </signal>\n"
        "  </interface>\n");
    return xml;
}

// QDBusConnection has no default constructor. An empty name stands for an unconnected one, and the
// same expression is used later to let go of the real connection.
CAutomationBus::CAutomationBus() : connection_(QString()) {}

// The bus object is registered with QtDBus by pointer, so it must be unregistered before it is
// gone.
CAutomationBus::~CAutomationBus() { stop(); }

// Connects, registers the object tree, takes the bus name and starts watching clients. It returns
// true at once if already running. Each failing path puts the connection back to the unconnected
// state and returns false, so a later call can try again from the beginning.
bool CAutomationBus::start() {
    if (running_) return true;
    // The session bus the environment names (read at each start: the
    // system library keeps the first address it saw for the process), else
    // the user's runtime folder's.
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // The fallback is used only if the socket file exists. With XDG_RUNTIME_DIR set to
    // /run/user/1000 the address becomes unix:path=/run/user/1000/bus; otherwise it stays empty
    // and no connection is tried.
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
            address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    // An address beginning with "disabled:" is treated like no address at all. connection_ then
    // stays unconnected and the next test ends the start.
    if (!address.isEmpty() && !address.startsWith(QLatin1String("disabled:")))
        connection_ = QDBusConnection::connectToBus(address, QLatin1String(CONNECTION_NAME));
    if (!connection_.isConnected()) {
        std::fprintf(stderr, "glimmora: no session bus, automation is off\n");
        connection_ = QDBusConnection(QString());
        // Removing the name lets the next start() open a new connection under it instead of
        // getting the failed one back.
        QDBusConnection::disconnectFromBus(QLatin1String(CONNECTION_NAME));
        return false;
    }
    // SubPath makes this single registration cover the objects below the factory too, so
    // createObject() registers nothing further with QtDBus. The tree is registered before the name
    // is requested, so a client that sees the name appear can call it at once.
    if (!connection_.registerVirtualObject(QLatin1String(FACTORY_PATH), this, QDBusConnection::SubPath) ||
        !connection_.registerService(QLatin1String(BUS_NAME))) {
        std::fprintf(stderr, "glimmora: the bus name %s is taken, automation is off\n", BUS_NAME);
        // Reached also when only the name was refused, so the tree registered just before has to
        // be taken back.
        connection_.unregisterObject(QLatin1String(FACTORY_PATH), QDBusConnection::UnregisterTree);
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QLatin1String(CONNECTION_NAME));
        return false;
    }
    // The watcher starts with no names; createObject() adds each client as it makes its first
    // object. It reports a client whose bus name disappears, which also covers a client that ended
    // without calling Release.
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                     [this](const QString& owner) { clientLeft(owner); });
    // Set last, once everything stop() has to undo is in place. sendFrame(), fireLibraryFile() and
    // dispatch() send only while this is set.
    running_ = true;
    return true;
}

// Takes down what start() built and does nothing if not running. Calls still waiting are dropped
// without being run or answered, and the objects are cleared directly rather than through
// removeObject(), so last_object_gone_ is not called.
void CAutomationBus::stop() {
    if (!running_) return;
    // Cleared before anything else, so that nothing below can lead to a signal or a reply on a
    // connection that is being closed.
    running_ = false;
    // Without the watcher no further departures are reported. clientLeft() tests the pointer for
    // null, as a call it postponed may still arrive after this.
    delete watcher_;
    watcher_ = nullptr;
    objects_.clear();
    waiting_.clear();
    // The name is given up before the objects are unregistered, so clients can no longer find the
    // service by name while its paths disappear.
    connection_.unregisterService(QLatin1String(BUS_NAME));
    connection_.unregisterObject(QLatin1String(FACTORY_PATH), QDBusConnection::UnregisterTree);
    // The last reference goes with the disconnection, which closes it.
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QLatin1String(CONNECTION_NAME));
}

// Returns null for an unknown path and also for a movie object, whose entry has no CInterface. The
// pointer is borrowed from objects_ and ends with the entry.
CInterface* CAutomationBus::objectAt(const QString& path) const {
    const auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : it->second.object.get();
}

// Gives only the part of the XML that belongs to this path; dispatch() adds the header, the
// standard interfaces and the enclosing node. An unknown path gives an empty string.
QString CAutomationBus::introspect(const QString& path) const {
    if (path == QLatin1String(FACTORY_PATH)) {
        // The child node named here lets a browsing client walk from the factory to the list of
        // objects and on to each object.
        return QStringLiteral(
                   "  <interface name=\"%1\">\n    <method name=\"CreateObject\">\n"
                   "      <arg name=\"progid\" type=\"s\" direction=\"in\"/>\n"
                   "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n    </method>\n  </interface>\n"
                   "  <node name=\"objects\"/>\n")
            .arg(QLatin1String(FACTORY_INTERFACE));
    }
    // Lists the live objects by the last part of their path, so an object made with number 3
    // appears as node "3".
    if (path == QLatin1String("/com/tallowin/Glimmora/objects")) {
        QString nodes;
        for (const auto& [object_path, object] : objects_)
            nodes += QStringLiteral("  <node name=\"%1\"/>\n").arg(object_path.mid(qsizetype(std::strlen(OBJECTS_PATH))));
        return nodes;
    }
    if (const auto it = objects_.find(path); it != objects_.end()) {
        if (!it->second.movie) return interfaceIntrospection();
        // A movie object has no rows in TABLE, so its description is fixed text. The argument
        // types here must agree with the signatures callMovieProcess() compares, "nsii" and "s".
        return QStringLiteral(
                   "  <interface name=\"%1\">\n"
                   "    <annotation name=\"com.tallowin.Glimmora.ClassId\" value=\"%2\"/>\n"
                   "    <annotation name=\"com.tallowin.Glimmora.InterfaceId\" value=\"%3\"/>\n"
                   "    <method name=\"SetSrcImage\">\n"
                   "      <annotation name=\"com.tallowin.Glimmora.DispId\" value=\"1\"/>\n"
                   "      <arg name=\"slot\" type=\"n\" direction=\"in\"/>\n"
                   "      <arg name=\"path\" type=\"s\" direction=\"in\"/>\n"
                   "      <arg name=\"start\" type=\"i\" direction=\"in\"/>\n"
                   "      <arg name=\"end\" type=\"i\" direction=\"in\"/>\n"
                   "      <arg name=\"result\" type=\"b\" direction=\"out\"/>\n    </method>\n"
                   "    <method name=\"GetFileInfo\">\n"
                   "      <annotation name=\"com.tallowin.Glimmora.DispId\" value=\"2\"/>\n"
                   "      <arg name=\"path\" type=\"s\" direction=\"in\"/>\n"
                   "      <arg name=\"result\" type=\"b\" direction=\"out\"/>\n"
                   "      <arg name=\"width\" type=\"i\" direction=\"out\"/>\n"
                   "      <arg name=\"height\" type=\"i\" direction=\"out\"/>\n"
                   "      <arg name=\"pages\" type=\"i\" direction=\"out\"/>\n    </method>\n"
                   "    <method name=\"Release\"/>\n  </interface>\n")
            .arg(QLatin1String(MOVIE_PROCESS_NAME), QLatin1String(MOVIE_CLASS_ID), QLatin1String(MOVIE_INTERFACE_ID));
    }
    return QString();
}

// Accepts a call for later handling and returns true, or returns false to leave the message to
// QtDBus. Only method calls to the factory, the objects node or a live object are taken. No work
// is done here beyond queueing unless the bus is idle.
bool CAutomationBus::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString path = message.path();
    if (path != QLatin1String(FACTORY_PATH) && path != QLatin1String("/com/tallowin/Glimmora/objects") &&
        !objects_.count(path))
        return false;
    // Tells QtDBus that the answer comes later, as the call may wait in the queue first. From here
    // on dispatch() owes the client its reply.
    message.setDelayedReply(true);
    waiting_.push_back(message);
    // If a running call pumps events, a second call can arrive inside it. It then only joins the
    // queue, and the drain() further up the stack takes it once the first call is over, so calls
    // never nest.
    if (!busy_) drain();
    return true;
}

// Runs waiting calls in order of arrival until none is left. Calls that arrive during a dispatch
// are picked up by the same loop.
void CAutomationBus::drain() {
    while (!waiting_.empty() && !busy_) {
        // Copied before the pop, because the queue's own element is gone afterwards and the queue
        // can change while the call runs.
        const QDBusMessage message = waiting_.front();
        waiting_.pop_front();
        // Besides keeping calls from nesting, this flag makes clientLeft() wait, so an object is
        // not removed for a departed client while one of its methods is running.
        busy_ = true;
        dispatch(message);
        busy_ = false;
    }
}

// Builds the reply for one call by its path and interface and sends it. Introspection is answered
// first for any path, then come the factory and the objects.
void CAutomationBus::dispatch(const QDBusMessage& message) {
    const QString path = message.path();
    QDBusMessage reply;
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) {
        // The description of the Properties interface is left out for the factory and the objects
        // node, which have no properties.
        reply = message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                           "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
                           "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                           "    <method name=\"Introspect\">\n"
                           "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n    </method>\n"
                           "  </interface>\n") +
            (path == QLatin1String(FACTORY_PATH) || path == QLatin1String("/com/tallowin/Glimmora/objects")
                 ? QString()
                 : QStringLiteral("  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                                  "    <method name=\"Get\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                                  "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                                  "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n    </method>\n"
                                  "    <method name=\"Set\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                                  "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                                  "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n    </method>\n"
                                  "    <method name=\"GetAll\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                                  "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n    </method>\n"
                                  "  </interface>\n")) +
            introspect(path) + QStringLiteral("</node>\n"));
    } else if (path == QLatin1String(FACTORY_PATH)) {
        reply = createObject(message);
    } else {
        // Looked up again although handleMessage() already checked the path: a Release or a
        // departed client may have removed the object while this call waited in the queue.
        auto it = objects_.find(path);
        if (it == objects_.end()) {
            reply = message.createErrorReply(UNKNOWN_METHOD, QStringLiteral("The object is gone"));
        } else if (it->second.movie) {
            // Must be tested before the two branches below, as both use the entry's CInterface and
            // a movie entry has none.
            reply = callMovieProcess(it->second, path, message);
        } else if (message.interface() == QLatin1String(PROPERTIES)) {
            reply = properties(it->second, message);
        } else {
            reply = callMember(it->second, path, message);
        }
    }
    // The call may have led to stop(), and then there is no connection left to answer on.
    if (running_) connection_.send(reply);
}

// The factory's only method. It makes the object the given name asks for, stores it under a new
// path and returns that path. Other method names, other argument types and unknown object names
// get an error and create nothing.
QDBusMessage CAutomationBus::createObject(const QDBusMessage& message) {
    if (message.member() != QLatin1String("CreateObject") || message.signature() != QLatin1String("s"))
        return message.createErrorReply(UNKNOWN_METHOD, QStringLiteral("No such method"));
    const QString progid = message.arguments().value(0).toString();
    const bool movie = progid == QLatin1String(MOVIE_PROCESS_NAME);
    if (progid != QLatin1String(INTERFACE_NAME) && !movie)
        return message.createErrorReply(NOT_SUPPORTED, QStringLiteral("No object of that kind: %1").arg(progid));
    // The number goes up with each object, so 3 is followed by 4 even if 3 has been released. A
    // client that kept an old path therefore does not reach someone else's object.
    const QString path = QLatin1String(OBJECTS_PATH) + QString::number(next_id_++);
    Object made;
    // The caller's unique bus name; clientLeft() uses it to find what has to go with that client.
    made.owner = message.service();
    if (movie) {
        made.movie = std::make_unique<CMovieProcess>();
    } else {
        made.object = std::make_unique<CInterface>();
        // The callback does not say which object the frame came from; frames of all interface
        // objects go to the one advised client. Capturing this is sound because the objects are
        // owned by objects_ and go with the bus.
        made.object->setFrameSink([this](std::int32_t bpp, const ByteArray& frame) { sendFrame(bpp, frame); });
    }
    objects_.emplace(path, std::move(made));
    // A client may own several objects but is watched once, which matches the single removal in
    // clientLeft().
    if (watcher_ && !watcher_->watchedServices().contains(message.service())) watcher_->addWatchedService(message.service());
    return message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
}

// Removes one object and frees the event sink if it was taken through that object. An unknown path
// is ignored. The reference a caller holds to the entry is dead afterwards.
void CAutomationBus::removeObject(const QString& path) {
    const auto it = objects_.find(path);
    if (it == objects_.end()) return;
    // Otherwise signals would keep going out from a path that no longer exists, and no other
    // client could take the sink.
    if (path == sink_path_) {
        sink_owner_.clear();
        sink_path_.clear();
    }
    objects_.erase(it);
    // Posted to the event loop so that the reply to a Release is sent before the callback runs.
    // The test is repeated there because a new object may have been created in the meantime.
    if (objects_.empty() && last_object_gone_) QTimer::singleShot(0, this, [this] {
        if (objects_.empty() && last_object_gone_) last_object_gone_();
    });
}

// Clears away everything that belonged to a client that has left the bus: its hold on the sink,
// its objects and its watch entry.
void CAutomationBus::clientLeft(const QString& owner) {
    // An object whose call is running (a progress display pumps events)
    // goes once the call is over.
    if (busy_) {
        // Tries again on a later turn of the event loop, until no call is running. The name is
        // captured by value, as the signal's argument does not last that long.
        QTimer::singleShot(0, this, [this, owner] { clientLeft(owner); });
        return;
    }
    // Needed besides the check in removeObject(): a client may have advised on an object that
    // another client created. That object stays when the adviser leaves, but the sink must be
    // freed.
    if (owner == sink_owner_) {
        sink_owner_.clear();
        sink_path_.clear();
    }
    // The paths are gathered first because removeObject() erases from objects_, which would break
    // the loop over it.
    std::vector<QString> gone;
    for (const auto& [path, object] : objects_)
        if (object.owner == owner) gone.push_back(path);
    for (const QString& path : gone) removeObject(path);
    if (watcher_) watcher_->removeWatchedService(owner);
}

// Sends a frame as the OnFrame signal to the advised client only, from the path it advised on.
// With no such client, or when the bus is off, the frame is dropped.
void CAutomationBus::sendFrame(std::int32_t bytes_per_pixel, const ByteArray& frame) {
    if (!running_ || sink_owner_.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(sink_owner_, sink_path_, QLatin1String(INTERFACE_NAME),
                                                             QStringLiteral("OnFrame"));
    signal << bytes_per_pixel << arrayOut(frame);
    // A failed send is only reported on the error stream; the object that produced the frame does
    // not learn of it.
    if (!connection_.send(signal)) std::fprintf(stderr, "ImageSink callback failed!\n");
}

// Takes the same way as sendFrame(). The order kind, value, path must match the arguments that the
// introspection text gives for OnLibraryFile.
void CAutomationBus::fireLibraryFile(std::int32_t kind, std::int32_t value, const std::string& path) {
    if (!running_ || sink_owner_.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(sink_owner_, sink_path_, QLatin1String(INTERFACE_NAME),
                                                             QStringLiteral("OnLibraryFile"));
    signal << kind << value << QString::fromStdString(path);
    if (!connection_.send(signal)) std::fprintf(stderr, "ImageSink callback failed!\n");
}

// Serves the movie object's three methods by name. As they are not in TABLE, each one checks its
// own signature before it touches the arguments.
QDBusMessage CAutomationBus::callMovieProcess(Object& object, const QString& path, const QDBusMessage& message) {
    const QString member = message.member();
    const QList<QVariant> a = message.arguments();
    if (member == QLatin1String("Release")) {
        // The object is destroyed here, so neither it nor its entry may be used afterwards. The
        // path stays valid because it is the caller's own copy and not the map's key.
        removeObject(path);
        return message.createReply();
    }
    CMovieProcess& o = *object.movie;
    if (member == QLatin1String("SetSrcImage")) {
        // This check is what makes the fixed indexes 0 to 3 on the next call valid.
        if (message.signature() != QLatin1String("nsii"))
            return message.createErrorReply(INVALID_ARGS, QStringLiteral("SetSrcImage takes (nsii)"));
        return message.createReply(QVariant(o.SetSrcImage(a[0].toInt(), text(a[1]), a[2].toInt(), a[3].toInt())));
    }
    if (member == QLatin1String("GetFileInfo")) {
        if (message.signature() != QLatin1String("s"))
            return message.createErrorReply(INVALID_ARGS, QStringLiteral("GetFileInfo takes (s)"));
        // All four values are sent even when the call fails, so they start from zero.
        std::int32_t w = 0, h = 0, pages = 0;
        const bool ok = o.GetFileInfo(text(a[0]), &w, &h, &pages);
        return message.createReply(QList<QVariant>{QVariant(ok), w, h, pages});
    }
    return message.createErrorReply(UNKNOWN_METHOD, QStringLiteral("No such method: %1").arg(member));
}

// Serves Get, Set and GetAll for an interface object. The value travels by name through two
// chains, one for reading and one for writing, and both must be kept in step with the property
// rows of TABLE.
QDBusMessage CAutomationBus::properties(Object& object, const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    const QString member = message.member();
    CInterface& o = *object.object;
    // Reads one property and returns false for a name it has no branch for. The two float values
    // are widened because D-Bus has only double, the type the table gives them.
    auto get = [&](const QString& name, QVariant* value) -> bool {
        if (name == QLatin1String("LensLibDir")) *value = qs(o.lensLibDir);
        else if (name == QLatin1String("AnimLibDir")) *value = qs(o.animLibDir);
        else if (name == QLatin1String("Visible")) *value = o.GetVisible();
        else if (name == QLatin1String("Attributions")) *value = o.GetAttributions();
        else if (name == QLatin1String("LensLibSubdir")) *value = qs(o.lensLibSubdir);
        else if (name == QLatin1String("AnimLibSubdir")) *value = qs(o.animLibSubdir);
        else if (name == QLatin1String("AppDir")) *value = qs(o.GetAppDir());
        else if (name == QLatin1String("AnimLength")) *value = static_cast<double>(o.GetAnimLength());
        else if (name == QLatin1String("FrameRate")) *value = o.GetFrameRate();
        else if (name == QLatin1String("LoopPause")) *value = static_cast<double>(o.GetLoopPause());
        else if (name == QLatin1String("LoopOn")) *value = o.GetLoopOn();
        else if (name == QLatin1String("ExportDir")) *value = qs(o.GetExportDir());
        else if (name == QLatin1String("UserName")) *value = qs(o.GetUserName());
        else if (name == QLatin1String("CompanyName")) *value = qs(o.GetCompanyName());
        else if (name == QLatin1String("HostBgColor")) *value = o.GetHostBgColor();
        else if (name == QLatin1String("AviOption")) *value = arrayOut(o.GetAviOption());
        else if (name == QLatin1String("WorkingDir")) *value = qs(o.GetWorkingDir());
        else if (name == QLatin1String("UseBackgroundFlag")) *value = o.GetUseBackgroundFlag();
        else return false;
        return true;
    };
    // Handled before the name lookup, as GetAll carries only an interface name and no property
    // name.
    if (member == QLatin1String("GetAll")) {
        QVariantMap all;
        for (const DispatchMember& m : TABLE) {
            QVariant value;
            if (m.property && m.built && get(QLatin1String(m.name), &value)) all.insert(QLatin1String(m.name), value);
        }
        return message.createReply(QVariant::fromValue(all));
    }
    // The first argument is the interface name and the second the property. If it is missing,
    // value() gives an empty name, which the lookup answers with an error.
    const QString name = args.value(1).toString();
    const DispatchMember* m = findMember(name);
    // A method's name is refused here just like an unknown one, since both kinds of member are in
    // the same table.
    if (!m || !m->property) return message.createErrorReply(INVALID_ARGS, QStringLiteral("No such property: %1").arg(name));
    if (!m->built) return message.createErrorReply(NOT_IMPLEMENTED_ERROR, QStringLiteral("not implemented"));
    if (member == QLatin1String("Get")) {
        QVariant value;
        get(name, &value);
        // Get answers with a variant, whatever the property's own type is.
        return message.createReply(QVariant::fromValue(QDBusVariant(value)));
    }
    if (member != QLatin1String("Set") || args.size() < 3)
        return message.createErrorReply(UNKNOWN_METHOD, QStringLiteral("No such method"));
    // The new value comes wrapped in a variant. QVariant then converts it to the type each setter
    // takes, so the text "25" for FrameRate is set as 25.
    const QVariant value = args.value(2).value<QDBusVariant>().variant();
    if (name == QLatin1String("LensLibDir")) o.lensLibDir = text(value);
    else if (name == QLatin1String("AnimLibDir")) o.animLibDir = text(value);
    else if (name == QLatin1String("Visible")) {
        o.SetVisible(value.toBool());
        // Only ever switched on here: hiding the application again later does not clear it, so it
        // records that a client has shown it at some time.
        if (value.toBool()) made_visible_ = true;
    } else if (name == QLatin1String("Attributions")) o.SetAttributions(value.toInt());
    else if (name == QLatin1String("LensLibSubdir")) o.lensLibSubdir = text(value);
    else if (name == QLatin1String("AnimLibSubdir")) o.animLibSubdir = text(value);
    else if (name == QLatin1String("AnimLength")) o.SetAnimLength(static_cast<float>(value.toDouble()));
    else if (name == QLatin1String("FrameRate")) o.SetFrameRate(value.toInt());
    else if (name == QLatin1String("LoopPause")) o.SetLoopPause(static_cast<float>(value.toDouble()));
    else if (name == QLatin1String("LoopOn")) o.SetLoopOn(value.toBool());
    else if (name == QLatin1String("ExportDir")) o.SetExportDir(text(value));
    else if (name == QLatin1String("UserName")) o.SetUserName(text(value));
    else if (name == QLatin1String("CompanyName")) o.SetCompanyName(text(value));
    else if (name == QLatin1String("HostBgColor")) o.SetHostBgColor(value.toInt());
    else if (name == QLatin1String("WorkingDir")) o.SetWorkingDir(text(value));
    else if (name == QLatin1String("UseBackgroundFlag")) o.SetUseBackgroundFlag(value.toBool());
    // AppDir and AviOption: a set is taken and changes nothing.
    return message.createReply();
}

// Serves the methods of an interface object. The three bus-level names come first, then the name
// is looked up, the argument types are checked and the switch makes the call. The values go into
// out in the order of the table's second list.
QDBusMessage CAutomationBus::callMember(Object& object, const QString& path, const QDBusMessage& message) {
    const QString member = message.member();
    const QList<QVariant> a = message.arguments();
    if (member == QLatin1String("Release")) {
        // Ends the life of the object that the reference above points to, so the reply is made
        // without touching it.
        removeObject(path);
        return message.createReply();
    }
    // There is one sink for the whole bus and the first client gets it. If A advises on object 1
    // it gets true, and asking again gives true; B on object 2 gets false, and so does A on object
    // 2, until the sink is freed.
    if (member == QLatin1String("Advise")) {
        if (sink_owner_.isEmpty()) {
            sink_owner_ = message.service();
            sink_path_ = path;
        }
        return message.createReply(QVariant(sink_owner_ == message.service() && sink_path_ == path));
    }
    if (member == QLatin1String("Unadvise")) {
        // Only the client that holds the sink, and only through the same object, can give it up.
        // Others get false and change nothing.
        const bool was = sink_owner_ == message.service() && sink_path_ == path;
        if (was) {
            sink_owner_.clear();
            sink_path_.clear();
        }
        return message.createReply(QVariant(was));
    }
    const DispatchMember* m = findMember(member);
    if (!m || m->property) return message.createErrorReply(UNKNOWN_METHOD, QStringLiteral("No such method: %1").arg(member));
    if (!m->built) return message.createErrorReply(NOT_IMPLEMENTED_ERROR, QStringLiteral("not implemented"));
    // The types must match exactly, so ApplyLensLib needs "ssvvvv". The switch below indexes the
    // arguments without further tests and relies on this, which means a change to a table row must
    // be followed in its case.
    if (message.signature() != signatureOf(m->in))
        return message.createErrorReply(INVALID_ARGS, QStringLiteral("%1 takes (%2)").arg(member, signatureOf(m->in)));
    // Present for every object that gets here, as dispatch() sends movie objects elsewhere.
    CInterface& o = *object.object;
    QList<QVariant> out;
    // The type held in each QVariant decides the type on the bus: a bool goes out as b, and the
    // qint16 casts further down are there to give n instead of i.
    const auto b = [](bool v) { return QVariant(v); };
    // The case numbers are the ids of TABLE, which has no 45 or 46. A new row needs a case here
    // with the same number, or it ends in the default.
    switch (m->id) {
    case 19: {
        // The pixel depth goes in as the client's request and comes back through the same
        // variable, so the reply reports what the call left in it.
        std::int32_t bpp = a[1].toInt(), w = 0, h = 0;
        ByteArray pixels;
        const bool ok = o.FetchLensLibThumbnail(text(a[0]), &bpp, &pixels, &w, &h);
        out << b(ok) << bpp << arrayOut(pixels) << w << h;
        break;
    }
    case 20: {
        std::int32_t bpp = a[3].toInt(), w = 0, h = 0;
        ByteArray frames;
        const bool ok = o.FetchAnimLibThumbnail(text(a[0]), a[1].toInt(), a[2].toInt(), &bpp, &frames, &w, &h);
        out << b(ok) << bpp << arrayOut(frames) << w << h;
        break;
    }
    case 21: out << o.AnimLibFrameCount(text(a[0])); break;
    case 22: {
        std::int32_t bpp = a[2].toInt();
        ByteArray pixels;
        const bool ok = o.FetchImageThumbnail(a[0].toInt(), a[1].toInt(), &bpp, &pixels);
        out << b(ok) << bpp << arrayOut(pixels);
        break;
    }
    case 23: {
        std::string name;
        const bool ok = o.ImportImage(&name);
        out << b(ok) << qs(name);
        break;
    }
    case 24: {
        std::string file;
        const bool ok = o.ExportImage(text(a[0]), &file);
        out << b(ok) << qs(file);
        break;
    }
    case 25: out << b(o.CloseDoc(text(a[0]))); break;
    case 26: {
        ByteArray texts;
        // The first value of this reply is a number and not a success flag, as the table's "i
        // result" says.
        const std::int32_t n = o.GetLibTextInfo(text(a[0]), &texts);
        out << n << arrayOut(texts);
        break;
    }
    case 27: {
        ByteArray rectangle;
        // The rectangle is passed in from the client's last argument and comes back in a separate
        // array, which is sent even if the call fails.
        const ByteArg in = byteArg(a[5]);
        const bool ok = o.ApplyLensLib(text(a[0]), text(a[1]), byteArg(a[2]), byteArg(a[3]), byteArg(a[4]), in,
                                       &rectangle);
        out << b(ok) << arrayOut(rectangle);
        break;
    }
    case 28:
        out << b(o.ApplyAnimLib(text(a[0]), text(a[1]), byteArg(a[2]), byteArg(a[3]), byteArg(a[4]), byteArg(a[5]),
                                text(a[6]), text(a[7])));
        break;
    case 29: out << b(o.UndoLensLib(text(a[0]), a[1].toBool())); break;
    // Both take a picture name and answer with a flag and a name. The string is used in both
    // directions: it holds the client's name before the call and whatever the call left in it
    // afterwards.
    case 30:
    case 32: {
        std::string name = text(a[0]);
        const bool ok = m->id == 30 ? o.UndoAnimLib(&name) : o.UndoAllLensLib(&name);
        out << b(ok) << qs(name);
        break;
    }
    case 31: {
        std::int32_t w = 0, h = 0;
        const bool ok = o.GetDocSize(text(a[0]), &w, &h);
        out << b(ok) << w << h;
        break;
    }
    case 33: out << b(o.PreviewAnim(text(a[0]), a[1].toInt(), a[2].toInt())); break;
    case 34: out << b(o.BeginProgressDisplay(a[0].toInt(), a[1].toInt(), a[2].toBool())); break;
    case 35: out << b(o.EndProgressDisplay()); break;
    case 36: {
        ByteArray counts;
        // The call fills this in, but the table's reply has no place for it; the client gets only
        // the flag and the array.
        bool has = false;
        const bool ok = o.GetAnimLibInterFrameNumArray(text(a[0]), &counts, &has);
        out << b(ok) << arrayOut(counts);
        break;
    }
    case 37: out << b(o.SetInterFrameNums(text(a[0]), byteArg(a[1]))); break;
    case 38: out << b(o.Initialize(a[0].toInt())); break;
    case 39: out << b(o.Terminate()); break;
    case 40: out << b(o.KeepAppliedEffect(text(a[0]))); break;
    case 41: out << b(o.RedoLensLib(text(a[0]))); break;
    case 42: out << b(o.FlattenAll(text(a[0]))); break;
    case 43: out << b(o.RenderAnim(text(a[0]))); break;
    case 44: out << b(o.CancelAVIFile()); break;
    // Of the nine arguments only the four numbers after the pixels and the path at index 8 are
    // used. The pixels and the last three numbers must still be sent, because the signature check
    // counts them.
    case 47: out << b(o.SetupBackground(a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(), text(a[8]))); break;
    case 63: out << b(o.SetupBackgroundFromFile(text(a[0]))); break;
    case 49: {
        std::int32_t bpp = a[2].toInt();
        ByteArray pixels;
        const bool ok = o.FetchUnmodifiedImageThumbnail(a[0].toInt(), a[1].toInt(), &bpp, &pixels);
        out << b(ok) << bpp << arrayOut(pixels);
        break;
    }
    case 51: {
        std::string name;
        const bool ok = o.GetSrcFileName(a[0].toInt(), &name);
        out << b(ok) << qs(name);
        break;
    }
    case 53: {
        std::int32_t w = 0, h = 0;
        const bool ok = o.GetImageSize(a[0].toInt(), text(a[1]), &w, &h);
        out << b(ok) << w << h;
        break;
    }
    case 54: out << b(o.SetRecentImagePath(a[0].toInt(), text(a[1]))); break;
    case 55: {
        std::int32_t capacity = 0;
        const std::int32_t n = o.GetNumberOfRecentImages(&capacity);
        // The number of images goes first and the capacity second, both narrowed to 16 bits for
        // the table's type n.
        out << QVariant::fromValue(static_cast<qint16>(n)) << QVariant::fromValue(static_cast<qint16>(capacity));
        break;
    }
    case 59: out << b(o.SetSrcImage(a[0].toInt(), text(a[1]))); break;
    // The method value in the reply is a constant 0; only the flag depends on the slot.
    case 60: out << b(o.GetSrcUpdateMethod(a[0].toInt())) << QVariant::fromValue(static_cast<qint16>(0)); break;
    case 64: {
        std::int32_t count = 0;
        ByteArray data;
        const bool ok = o.ReadRecentSrcThumbnails(&count, &data);
        out << b(ok) << QVariant::fromValue(static_cast<qint16>(count)) << arrayOut(data);
        break;
    }
    case 65: out << b(o.WriteRecentSrcThumbnails(a[0].toInt(), byteArg(a[1]))); break;
    case 61: out << b(o.SaveDocumentAs(text(a[0]), text(a[1]), a[2].toInt())); break;
    case 48:
        // The picture name at index 0 is not passed on. Rate and pause arrive as doubles and are
        // narrowed to float.
        out << b(o.ExportAviFile(text(a[1]), byteArg(a[2]), static_cast<float>(a[3].toDouble()),
                                 static_cast<float>(a[4].toDouble())));
        break;
    case 62:
        out << b(o.SaveDocumentAsAnimated(text(a[0]), text(a[1]), a[2].toInt(), static_cast<float>(a[3].toDouble()),
                                          static_cast<float>(a[4].toDouble())));
        break;
    case 56: {
        std::string file;
        ByteArray pixels;
        std::int32_t w = 0, h = 0;
        const bool ok = o.GetRecentImage(a[0].toInt(), a[1].toInt(), a[2].toInt(), &file, &pixels, &w, &h);
        out << b(ok) << qs(file) << arrayOut(pixels) << w << h;
        break;
    }
    case 52: {
        ByteArray pixels;
        std::int32_t w = 0, h = 0;
        const bool ok =
            o.GetSourceImage(a[0].toInt(), text(a[1]), a[2].toInt(), a[3].toInt(), a[4].toBool(), &pixels, &w, &h);
        out << b(ok) << arrayOut(pixels) << w << h;
        break;
    }
    case 50: {
        ByteArray records;
        const std::int32_t n = o.GetLibSrcImageInfo(text(a[0]), &records);
        out << n << arrayOut(records);
        break;
    }
    case 66: {
        ByteArray offsets, data;
        const bool ok = o.GetLibReplaceInfo(text(a[0]), a[1].toInt(), &offsets, &data);
        out << b(ok) << arrayOut(offsets) << arrayOut(data);
        break;
    }
    // Opening and making a picture answer with a single string and no flag.
    case 57: out << qs(o.OpenPicture(text(a[0]))); break;
    case 58: out << qs(o.NewPicture(a[0].toInt(), a[1].toInt(), a[2].toInt())); break;
    // Catches a row of TABLE that has no case of its own, so the client gets an error instead of
    // an empty reply.
    default: return message.createErrorReply(NOT_IMPLEMENTED_ERROR, QStringLiteral("not implemented"));
    }
    // The values must stand in the order and types of the table's second list, since that is what
    // the introspection text promises and nothing compares the two here.
    return message.createReply(out);
}

}  // namespace app::automation
