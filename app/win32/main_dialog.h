#pragma once
// The main dialog (template 102): the coordinate-system and skip-count lists, the instruction
// label, "処理" and "終了"; under the lists the output row, "出力形式：" with its list and
// "出力先..." for the output dialog, whose choices are the user's, kept in the registry. Files come from the open dialog or from a drop; each batch runs on a
// worker thread while the dialog's inputs are disabled, with the file being converted in the
// label and a progress bar under it that moves with the bytes read; a failure summary follows
// it. A close meanwhile stops the batch after the file in flight, which the label then says,
// and closes the dialog after it.

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_core.h"
#include "app/output_choices.h"
#include "app/win32/file_selection.h"
#include "app/win32/output_dialog.h"

namespace quorlin {

class Cquorlin2Dlg {
public:
    struct Options {
        // hears of each file just before it is converted, on the worker that converts it, once
        // its label is on its way to the dialog; the conversion is the real one (a test may
        // hold the worker here to look at the dialog)
        BatchFileStarted observeFile;
        OpenDialogCall openDialog;  // empty: GetOpenFileNameW
        // converted as a drop of them once the dialog is up (the files of the command line)
        std::vector<std::string> startFiles;
        OutputDialogCalls outputCalls;  // the output dialog's folder and file choosers
    };

    // Whether this build has the raster writer (quorlin2-raster.dll); without it GeoTIFF and
    // COG show greyed in the format list, and choosing one is refused with the reason.
#ifdef QUORLIN_WIN32_RASTERS
    static constexpr bool kRastersAvailable = true;
#else
    static constexpr bool kRastersAvailable = false;
#endif

    explicit Cquorlin2Dlg(HINSTANCE instance);
    Cquorlin2Dlg(HINSTANCE instance, Options options);
    ~Cquorlin2Dlg();
    Cquorlin2Dlg(const Cquorlin2Dlg&) = delete;
    Cquorlin2Dlg& operator=(const Cquorlin2Dlg&) = delete;

    // Runs the dialog modally until "終了", Escape or the close box; returns the closing id.
    INT_PTR DoModal();

    // The dialog window while the modal run lasts, else null; readable from any thread.
    HWND Window() const { return m_window.load(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The format list's item height, asked while the template is created, before
    // WM_INITDIALOG: the height of a line of the dialog's font.
    static bool OnMeasureItem(HWND window, MEASUREITEMSTRUCT& item);
    // the message map: one handler per message
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    BOOL OnInitDialog();
    bool OnSysCommand(UINT id, LPARAM param);
    bool OnPaint();
    HICON OnQueryDragIcon() const;
    void OnShowWindow();
    void OnProcessButton();
    void OnCancel();
    void OnDropFiles(HDROP drop);
    // The files of a drop, or of the command line: those a drop takes are converted.
    void OnFilesGiven(std::vector<std::string> paths);
    void OnStartFiles();
    void OnBatchFileStarted();
    void OnBatchProgress();
    void OnBatchFinished();
    void OnSettingsProblem();
    void OnDestroy();
    bool OnDrawItem(const DRAWITEMSTRUCT& item) const;
    // A zone of the dropped-down coordinate-system list with its region beside it; the item
    // itself, which the edit field shows and the batch reads, stays the key.
    bool DrawCoordinateItem(const DRAWITEMSTRUCT& item) const;
    // The dropped-down coordinate-system list as wide as its widest region.
    void WidenCoordinateList();
    // Whether a text fits the label's box as it is now: one line over the bar during a batch.
    LabelFits LabelFitsItsBox() const;
    // The format list's selection, taken when it is one that can be written, else refused.
    void OnFormatChosen();
    void OnOutputButton();
    // The refusal's tip under the format list, shown for a few seconds.
    void ShowRefusal();
    void HideRefusal();
    // Keeps the choices for this user and shows them in the row and the label.
    void SetOutputChoices(const OutputChoices& choices);
    void ShowOutputChoices();
    void AddTips();

    // Converts paths in order with the lists' current choices, on the worker thread.
    void RunBatch(std::vector<std::string> paths);
    // The choices the lists' edit fields name, each list then selecting its named item; a
    // message and nothing when one names no item.
    std::optional<BatchChoices> ChoicesFromLists();
    // The options of a batch of `paths` with the lists' and the output row's choices; a message
    // and nothing when they do not go together.
    std::optional<BatchOptions> OptionsFor(std::vector<std::string> paths);
    // The failure summary, cut to fit the screen, with the whole list a click away.
    void ShowSummary(const BatchReport& report);
    void SetInputsEnabled(bool enabled);
    // The file in flight in the label, said to be the last once a stop is asked for.
    void ShowCurrentLabel();
    // The label at its template size, or one line high with the progress bar shown under it.
    void ShowProgress(bool shown);
    void ShowMessage(const std::string& text, UINT icon) const;

    HINSTANCE m_instance;
    Options m_options;
    HICON m_hIcon = nullptr;
    std::atomic<HWND> m_window{nullptr};
    HWND m_btnProcess = nullptr;
    HWND m_btnExit = nullptr;
    HWND m_cmbCoordinate = nullptr;
    HWND m_cmbSkip = nullptr;
    std::string m_szIniPath;
    HWND m_stcMessage = nullptr;
    HWND m_progress = nullptr;
    HWND m_cmbFormat = nullptr;
    HWND m_btnOutput = nullptr;
    HWND m_tips = nullptr;     // the reason on the format list and its dropped-down items
    HWND m_refusal = nullptr;  // the same reason under the list when a raster is chosen
    std::wstring m_rasterReason;
    OutputChoices m_outputChoices;
    DialogBaseUnits m_units;  // fitted to the texts when the dialog opens

    bool m_listsFilled = false;
    bool m_closeRequested = false;  // a close while a batch runs ends the dialog after it
    HWND m_focusBeforeBatch = nullptr;
    // the file the worker has started, for the dialog's thread to show
    std::mutex m_progressMutex;
    std::string m_currentLabel;  // UTF-8
    DialogBatch m_batch;
};

}  // namespace quorlin
