// The end of a test program's run, after its application object is gone.
#pragma once

// Qt's global thread pool (image conversion and smooth scaling use it, from painting and from the QR
// decoder) is stopped with the application object, but its threads are detached: one may still be
// unwinding when the process exits, while the leak checker looks for what is still referenced. The
// run waits, bounded, until no such thread is left, so what the checker sees never depends on the
// machine's load.
void WaitForPooledThreadsToEnd();
