// CAutomationBus: the automation objects on the session bus (QtDBus).
//
//  1. Name com.tallowin.Glimmora; the factory /com/tallowin/Glimmora
//     (interface com.tallowin.Glimmora.Factory) answers
//     CreateObject(s progid) -> o: "Zell.Interface" makes a new CInterface
//     at /com/tallowin/Glimmora/objects/<n>, "Vitrel.MovieProcess" a
//     CMovieProcess there (its interface "Vitrel.MovieProcess": SetSrcImage
//     (n, s, i, i) -> b, GetFileInfo(s) -> (b, i, i, i), Release()); other
//     ProgIDs are refused
//     (org.freedesktop.DBus.Error.NotSupported).
//  2. An object's interface is named "Zell.Interface": the dispatch table's
//     properties and methods in id order (ids 45 and 46 unused), their
//     names and argument order; a reference parameter is an out argument
//     (in and out when the method reads it too); after the table come
//     Release(), Advise() -> b, Unadvise() -> b and the signals
//     OnFrame(i, v) and OnLibraryFile(i, i, s). Types: long i, short n,
//     BOOL b, float d, string s; a VARIANT in is a variant holding "ay"
//     (anything else counts as no array), out a variant holding "(auay)"
//     (dimensions, then bytes). The class, interface and event ids are
//     annotations of the introspection data. Members not built yet answer
//     com.tallowin.Glimmora.Error.NotImplemented.
//  3. An object lives until its Release() or until its client leaves the
//     bus; the first advised client is the current sink (OnFrame and
//     OnLibraryFile go to it alone) until it unadvises or leaves.
//  4. One call runs at a time: a call arriving while one runs (a progress
//     display pumps events) is answered after it, in arrival order.
//  5. When the last object goes, lastObjectGone runs (the program started
//     for automation ends then unless a client made it visible).
//
// GUI thread only; one object per program.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace app::automation {

class CInterface;
class CMovieProcess;

inline constexpr const char* BUS_NAME = "com.tallowin.Glimmora";
inline constexpr const char* FACTORY_PATH = "/com/tallowin/Glimmora";
inline constexpr const char* FACTORY_INTERFACE = "com.tallowin.Glimmora.Factory";
inline constexpr const char* INTERFACE_NAME = "Zell.Interface";
inline constexpr const char* NOT_IMPLEMENTED_ERROR = "com.tallowin.Glimmora.Error.NotImplemented";

// One entry of the dispatch table.
struct DispatchMember {
    std::int32_t id;
    const char* name;
    bool property;
    // A property: its type and whether a set is taken. A method: its in and
    // out arguments as "type name" separated by commas.
    const char* in;
    const char* out;
    bool built;
};
const std::vector<DispatchMember>& dispatchTable();
// The introspection data of an object's interface.
QString interfaceIntrospection();

class CAutomationBus : public QDBusVirtualObject {
public:
    CAutomationBus();
    ~CAutomationBus() override;

    // Connects to the session bus and registers the name and the factory;
    // false (one line on standard error) without a bus or when the name is
    // taken.
    bool start();
    void stop();
    bool isRunning() const { return running_; }

    void setLastObjectGone(std::function<void()> gone) { last_object_gone_ = std::move(gone); }
    std::size_t objectCount() const { return objects_.size(); }
    // True when a client set Visible TRUE on some object.
    bool madeVisible() const { return made_visible_; }
    // The object at a path (null: none), for those who watch.
    CInterface* objectAt(const QString& path) const;
    // OnLibraryFile to the current sink (the main frame's automation event).
    void fireLibraryFile(std::int32_t kind, std::int32_t value, const std::string& path);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Object {
        std::unique_ptr<CInterface> object;
        std::unique_ptr<CMovieProcess> movie;  // set instead of object
        QString owner;
    };
    void dispatch(const QDBusMessage& message);
    QDBusMessage createObject(const QDBusMessage& message);
    QDBusMessage callMember(Object& object, const QString& path, const QDBusMessage& message);
    QDBusMessage properties(Object& object, const QDBusMessage& message);
    QDBusMessage callMovieProcess(Object& object, const QString& path, const QDBusMessage& message);
    void removeObject(const QString& path);
    void clientLeft(const QString& owner);
    void sendFrame(std::int32_t bytes_per_pixel, const struct ByteArray& frame);
    void drain();

    QDBusConnection connection_;
    bool running_ = false;
    std::map<QString, Object> objects_;
    std::uint64_t next_id_ = 1;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString sink_owner_, sink_path_;
    bool busy_ = false;
    bool made_visible_ = false;
    std::deque<QDBusMessage> waiting_;
    std::function<void()> last_object_gone_;
};

}  // namespace app::automation
