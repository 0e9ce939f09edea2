#pragma once
// The application object: starts the common controls and runs the main dialog modally; the
// program ends when the dialog closes.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace quorlin {

class Cquorlin2App {
public:
    // `files`: the command line's, converted once the dialog is up; none starts it empty.
    explicit Cquorlin2App(HINSTANCE instance, std::vector<std::string> files = {})
        : m_instance(instance), m_files(std::move(files)) {}

    // Runs the main dialog to its end; false: there is no message loop to enter afterwards.
    bool InitInstance();

private:
    HINSTANCE m_instance;
    std::vector<std::string> m_files;
};

}  // namespace quorlin
