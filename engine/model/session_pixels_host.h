// The session's side of PIXELS_HOST: what the pixel layer asks of the
// session, answered from the one session. The session installs it when it is
// built and takes it away when it ends.
#pragma once

class SESSION;

void installSessionPixelsHost(SESSION* session);
void removeSessionPixelsHost(SESSION* session);
