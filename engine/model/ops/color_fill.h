// COLOR_FILL: what an operation of the model layer asks of an operation that
// fills its shape with one colour (the paint op lives in the paint layer,
// above this one, and is reached through the session's cached objects). An
// op that fills with a colour derives from this interface as well as from
// GRAPHIST_GI_OP; the caller finds it with a cross cast.
#pragma once

class COLOR;

class COLOR_FILL {
public:
    // The fill colour, copied or borrowed as the paint op's setSource rules
    // go (a recorded copy keeps a duplicate, a live op borrows it).
    virtual void setFillSource(COLOR* colour) = 0;
    // The fill colour (null: none).
    virtual COLOR* viewFillSource() const = 0;

protected:
    ~COLOR_FILL() = default;
};
