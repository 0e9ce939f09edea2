#pragma once
// The output dialog behind "出力先...": where the files go (beside their inputs, into a folder,
// or all into one file) and what becomes of the cells without data. OK keeps the answer only
// when it names a place and a number; otherwise it says why and stays open.

#include <QDialog>
#include <QString>

#include <functional>

#include "app/output_choices.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class COutputDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for a folder, starting at `start`; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;
    // Asks for the name of a file to write, with a filter ("description (pattern)"); empty when
    // cancelled.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& start, const QString& filter)>;
    // Shows why an answer is refused and returns once it is read.
    using MessagePresenter = std::function<void(QWidget* parent, const QString& text)>;

    COutputDlg(const quorlin::OutputChoices& current, QWidget* parent, FolderChooser chooseFolder,
               SaveFileChooser chooseFile, MessagePresenter presenter);
    ~COutputDlg() override;

    // The choices once accepted; the ones it opened with before.
    const quorlin::OutputChoices& Choices() const { return m_choices; }

public slots:
    void accept() override;

private:
    void EnableEdits();
    void BrowseFolder();
    void BrowseFile();

    quorlin::OutputChoices m_choices;
    FolderChooser m_chooseFolder;
    SaveFileChooser m_chooseFile;
    MessagePresenter m_presenter;
    QRadioButton* m_beside = nullptr;
    QRadioButton* m_folder = nullptr;
    QRadioButton* m_merge = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QLineEdit* m_mergeEdit = nullptr;
    QPushButton* m_folderBrowse = nullptr;
    QPushButton* m_mergeBrowse = nullptr;
    QRadioButton* m_leaveOut = nullptr;
    QRadioButton* m_fill = nullptr;
    QLineEdit* m_fillEdit = nullptr;
};
