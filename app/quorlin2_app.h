#pragma once
// The application: starts the program, runs the main dialog modally, and ends the program
// when the dialog closes.

#include <QApplication>

class Cquorlin2App : public QApplication {
    Q_OBJECT
public:
    Cquorlin2App(int& argc, char** argv);
    ~Cquorlin2App() override;

    // Runs the main dialog until it closes; false, for the program ends then.
    bool InitInstance();
};
