#pragma once
// The main dialog: the coordinate-system and skip-count lists, the instruction label, "処理"
// and "終了"; under the lists the output row, "出力形式：" with its list and "出力先..." for the
// output dialog. The output choices are the user's own, kept from one start to the next. Files come from the open dialog or from a drop; the batch runs on a worker
// thread while the dialog's inputs but "終了" are disabled, the label shows the file being
// converted and a progress bar under it that moves with the bytes read, its text the files
// done out of all; afterwards the label says what was done and where it went, and the focus
// is back where it was (on 処理 after 処理). A close meanwhile stops the batch after the file
// in flight, which the label then says, and closes the dialog after it, once a message has
// said how many files the stop left unconverted.

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_core.h"
#include "app/dialog_units.h"
#include "app/output_choices.h"
#include "app/output_dialog.h"

class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;

class Cquorlin2Dlg : public QDialog {
    Q_OBJECT
public:
    // Asks the user for input files with the given filter ("description (pattern)"); returns
    // the chosen full paths, none when cancelled.
    using FileChooser = std::function<QStringList(QWidget* parent, const QString& filter)>;
    // Shows a message (an error, or the failures of a batch) and returns once it is read;
    // `details`, when not empty, is the whole text of a shortened message, for the user to
    // scroll and copy.
    using MessagePresenter = std::function<void(QWidget* parent, const QString& text, const QString& details)>;

    explicit Cquorlin2Dlg(QWidget* parent = nullptr);
    ~Cquorlin2Dlg() override;

    // Stand-ins for the open dialog and the message box (tests put in stubs so nothing modal
    // blocks).
    void SetFileChooser(FileChooser chooser);
    void SetMessagePresenter(MessagePresenter presenter);
    // Hears of each file just before it is converted, on the worker that converts it, once its
    // label is on its way to the dialog; the conversion itself is the real one (a test may hold
    // the worker here to look at the dialog).
    void SetFileObserver(quorlin::BatchFileStarted observer);
    // The settings file to read instead of "quorlin.ini" beside the executable; takes effect
    // when the dialog is first shown.
    void SetSettingsPath(std::string path);
    // Files to convert as a drop of them once the dialog is first shown and its lists are
    // filled (the command line's, from the desktop's "Open with" or a file manager).
    void SetStartFiles(std::vector<std::string> paths);
    // Stand-ins for the output dialog's folder and file choosers.
    void SetFolderChooser(COutputDlg::FolderChooser chooser);
    void SetMergeFileChooser(COutputDlg::SaveFileChooser chooser);

    // Fills the lists from the settings file; only the first call does anything, so a later
    // show (after minimising, for instance) adds no second copy of the items.
    void OnShowWindow();
    // Opens the About box for the About command (16, low four bits ignored).
    void OnSysCommand(unsigned id);
    // The open dialog, then a batch with what was chosen, also when nothing was; neither when
    // a list's edit field names none of its items.
    void OnProcessButton();
    // A batch with the dropped local files whose names end in "xml" or "XML", or in "zip" or
    // "ZIP" (archives of DEM files), if any.
    void OnDropFiles(const QMimeData* drop);
    // The paths of a drop or of the command line (file-system bytes): a batch with those a
    // drop takes, if any.
    void OnFilesGiven(std::vector<std::string> paths);
    // Converts `paths` (file-system bytes) with the selected zone and skip count. Returns at
    // once; batchFinished tells when the last file is done. Ignored while a batch runs.
    void RunBatch(const std::vector<std::string>& paths);
    // Appends the paths chosen with `filter` to `paths`.
    void SelectInputFiles(const QString& filter, std::vector<std::string>& paths);
    // The output dialog with the current choices; OK keeps its answer for this user.
    void OnOutputButton();

    // The output choices in force, as read at start from the user's file and changed since.
    const quorlin::OutputChoices& CurrentOutputChoices() const { return m_outputChoices; }

    bool BatchRunning() const { return m_batch.Running(); }
    // Pixels of 4 horizontal and 8 vertical dialog units in this dialog's layout.
    quorlin::DialogBaseUnits BaseUnits() const { return m_units; }

signals:
    // After every batch, once the label is restored and any failure message was shown.
    void batchFinished(int fileCount, int failureCount);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetInputsEnabled(bool enabled);
    void OnBatchProgress();
    // The bar at `progress`, never moved back.
    void ShowProgress(const quorlin::BatchProgress& progress);
    // The file in flight in the label, said to be the last once a stop is asked for, on the
    // label's line over the bar.
    void ShowCurrentLabel();
    // Whether a text fits the label's line over the bar; its whole box.
    quorlin::LabelFits LabelFitsOverTheBar() const;
    quorlin::LabelFits LabelFitsItsBox() const;
    // The region beside each zone of the dropped-down list, and the chosen one's as the list's tip.
    void ShowCoordinateRegions();
    void OnBatchFinished();
    // A close while a batch runs: the batch stops after the file in flight, then the dialog
    // closes.
    void RequestClose();
    void ShowMessage(const QString& text, const QString& details = QString());
    // The choices the lists' edit fields name, each list then showing its named item; a
    // message and nothing when one names no item.
    std::optional<quorlin::BatchChoices> ChoicesFromLists();
    // The options of a batch of `paths` with the lists' and the output row's choices; a message
    // and nothing when they do not go together.
    std::optional<quorlin::BatchOptions> OptionsFor(const std::vector<std::string>& paths);
    void OnFormatChosen(int index);
    // Keeps the choices for this user and shows them in the row and the label.
    void SetOutputChoices(const quorlin::OutputChoices& choices);
    void ShowOutputChoices();
    static quorlin::ListInput InputOf(const QComboBox* list);

    QIcon m_hIcon;
    QPushButton* m_btnProcess = nullptr;
    QPushButton* m_btnExit = nullptr;
    QComboBox* m_cmbCoordinate = nullptr;
    QComboBox* m_cmbSkip = nullptr;
    std::string m_szIniPath;
    QLabel* m_stcMessage = nullptr;
    QProgressBar* m_progress = nullptr;  // shown during a batch only
    QComboBox* m_cmbFormat = nullptr;
    QPushButton* m_btnOutput = nullptr;
    quorlin::OutputChoices m_outputChoices;
    QMenu* m_systemMenu = nullptr;
    quorlin::DialogBaseUnits m_units;

    std::optional<std::string> m_settingsPathOverride;
    std::vector<std::string> m_startFiles;
    bool m_listsFilled = false;
    FileChooser m_fileChooser;
    MessagePresenter m_messagePresenter;
    quorlin::BatchFileStarted m_fileObserver;
    COutputDlg::FolderChooser m_folderChooser;
    COutputDlg::SaveFileChooser m_mergeFileChooser;

    std::string m_currentLabel;  // the file in flight, as the worker named it
    QPointer<QWidget> m_focusBeforeBatch;
    bool m_closeAfterBatch = false;
    quorlin::DialogBatch m_batch;
};
