// The progress display of the engine: the service that shows it (injected by
// the program, a headless default otherwise) and PROGRESS_BAR, the stack of
// nested ranges the session maps onto one display scale of 0 to 65535.
//
// A display is opened with beginDisplay and closed with endDisplay; inside
// it progressBegin opens a range (from the position before the latest
// advance to the mark reached), reports move the mark within the top range,
// and progressEnd closes it. A report that does not move the 16-bit mark
// forward calls nothing. The service answers FALSE once the user (or the
// host) cancelled: the bar then closes the display (later reports and ends
// do nothing) and reports 10000 with an empty message.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

class BRED_OP;

// What shows the progress: the program's progress dialog (on its own thread)
// or a host's progress callback. begin, report and end are called in that
// order; report is told the position reached on the scale 0 .. total and
// answers false to stop. The four others answer false after a cancel.
class ProgressService {
public:
    virtual ~ProgressService() = default;
    virtual void begin(std::int32_t kind, const char* title) = 0;
    virtual bool report(double done, double total) = 0;
    virtual void end() = 0;
    virtual bool busyTick() = 0;
    virtual bool setCount(std::int32_t current, std::int32_t total) = 0;
    virtual bool setText(const char* text) = 0;
    // The text naming the operation under way.
    virtual bool setTextFromOp(BRED_OP* op) = 0;
};

// The service of a run without a user interface: nothing is shown and
// nothing is cancelled, unless a function is installed (for embedders and
// tests): display is told done / total (0 for a total of 0) and answers
// false to stop; busy answers false to stop at a busy tick.
class HeadlessProgressService : public ProgressService {
public:
    using Display = std::function<bool(double fraction)>;
    using Busy = std::function<bool()>;
    Display display;
    Busy busy;

    void begin(std::int32_t, const char*) override {}
    bool report(double done, double total) override { return display ? display(total > 0 ? done / total : 0.0) : true; }
    void end() override {}
    bool busyTick() override { return busy ? busy() : true; }
    bool setCount(std::int32_t, std::int32_t) override { return true; }
    bool setText(const char*) override { return true; }
    bool setTextFromOp(BRED_OP*) override { return true; }
};

class PROGRESS_BAR {
public:
    // The top of the display scale.
    static constexpr std::uint16_t SCALE_TOP = 65535;

    // A bar that saves at most depth nested ranges (deeper ones are counted
    // but not saved). Out of memory for the range stack: 1 at
    // "STACK::STACK( int )", and the bar saves no ranges.
    explicit PROGRESS_BAR(std::int32_t depth);
    ~PROGRESS_BAR();
    PROGRESS_BAR(const PROGRESS_BAR&) = delete;
    PROGRESS_BAR& operator=(const PROGRESS_BAR&) = delete;

    // The service the bar talks to (not owned; null: the bar's headless one).
    void setService(ProgressService* service) noexcept { service_ = service ? service : &headless_; }
    ProgressService* viewService() const noexcept { return service_; }
    HeadlessProgressService& viewHeadlessService() noexcept { return headless_; }

    void beginDisplay(std::int32_t kind, const char* title);
    void endDisplay();
    void endAll();

    void progressBegin();
    void progressEnd();
    // A fraction of the top range (absolute: from its start; otherwise from
    // the mark reached).
    void _progressReport(float percentile, Boolean absolute);
    void progressReportCount(std::int32_t current, std::int32_t total);

    void setCount(std::int32_t a, std::int32_t b);
    void setText(const char* text);
    void updateProgressBarText(BRED_OP* op);
    void updateBeachBall();

    std::uint16_t viewPosition() const noexcept { return position_; }
    std::uint16_t viewMark() const noexcept { return mark_; }
    std::int32_t viewDisplayDepth() const noexcept { return display_depth_; }
    std::int32_t viewRangeDepth() const noexcept { return range_depth_; }
    std::int32_t viewSavedRanges() const noexcept { return saved_; }
    std::int32_t viewMaxDepth() const noexcept { return max_depth_; }

private:
    // A cancel: the display closed, 10000 with an empty message at location.
    void cancel(const char* location);

    std::uint16_t position_ = 0;
    std::uint16_t mark_ = SCALE_TOP;
    std::uint32_t* ranges_ = nullptr;  // start in the low half, end in the high half
    std::int32_t saved_ = 0;
    HeadlessProgressService headless_;
    ProgressService* service_ = &headless_;
    std::int32_t display_depth_ = 0;
    std::int32_t max_depth_ = 0;
    std::int32_t range_depth_ = 0;
};
