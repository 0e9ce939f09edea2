#pragma once
// The application object: starts the common controls and runs the main dialog modally; the
// program ends when the dialog closes.

#include <windows.h>

namespace quorlin {

class Cquorlin2App {
public:
    explicit Cquorlin2App(HINSTANCE instance) : m_instance(instance) {}

    // Runs the main dialog to its end; false: there is no message loop to enter afterwards.
    bool InitInstance();

private:
    HINSTANCE m_instance;
};

}  // namespace quorlin
