// What the engine asks of the application when a command makes a new
// picture (a copy, a colour-mode conversion) that the user goes on with: a
// new edit window showing it. An interface the application implements
// (optional: without one the picture is only made current).
#pragma once

class PICTURE;

class NewBredService {
public:
    virtual ~NewBredService() = default;
    // A new edit window on the picture (open, in the session's cache),
    // made the current window; failures go on the status stack.
    virtual void openNewBred(PICTURE* picture) = 0;
};
