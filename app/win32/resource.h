#pragma once
// Resource and control ids shared by quorlin2.rc and the dialog code.

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUORLIN2_DIALOG 102
// the whole list of a failure summary too long for its message box
#define IDD_FAILURE_DETAILS 103
// the failure summary: its text, OK and, when the text was cut, a button for the whole list
#define IDD_FAILURE_SUMMARY 104
// where the output goes and what becomes of the cells without data, behind "出力先..."
#define IDD_OUTPUT_CHOICES 105
#define IDR_MAINFRAME 128

#define IDC_COMBO_COORDINATE 1001
#define IDC_STATIC_MESSAGE 1005
#define IDC_COMBO_SKIP 1006
// the progress bar under the label during a batch, made by the dialog code (not in the template)
#define IDC_PROGRESS_BATCH 1007
#define IDC_EDIT_DETAILS 1008
#define IDC_SUMMARY_ICON 1009
#define IDC_SUMMARY_TEXT 1010
#define IDC_SHOW_DETAILS 1011
// the output row under the two lists
#define IDC_COMBO_FORMAT 1012
#define IDC_OUTPUT_PLACE 1013
// the output dialog
#define IDC_BESIDE_INPUTS 1020
#define IDC_CHOSEN_FOLDER 1021
#define IDC_FOLDER_EDIT 1022
#define IDC_FOLDER_BROWSE 1023
#define IDC_MERGED_FILE 1024
#define IDC_MERGE_EDIT 1025
#define IDC_MERGE_BROWSE 1026
#define IDC_LEAVE_OUT 1027
#define IDC_FILL 1028
#define IDC_FILL_EDIT 1029

// the About item of the system menu; the menu keeps the low four bits of a command for itself
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
