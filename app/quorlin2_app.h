#pragma once
// The application: starts the program, runs the main dialog modally, and ends the program
// when the dialog closes.

#include <QApplication>

#include <string>
#include <vector>

class Cquorlin2App : public QApplication {
    Q_OBJECT
public:
    // The arguments Qt does not take for itself are files to convert once the dialog is up,
    // as a drop of them (a desktop entry's %F).
    Cquorlin2App(int& argc, char** argv);
    ~Cquorlin2App() override;

    // Runs the main dialog until it closes; false, for the program ends then.
    bool InitInstance();

private:
    std::vector<std::string> m_files;
};
