/* Control ids of the stub's dialog templates, shared by the .rc and the
   dialog classes. */
#ifndef UX_SETUP_STUB_RES_H
#define UX_SETUP_STUB_RES_H

#define IDC_PSW_PROMPT 10
#define IDC_PSW_EDIT 11
#define IDC_PSW_ERROR 12
#define IDC_ICON_PICTURE 13

#define IDC_PROGRESS_TEXT 10
#define IDC_PROGRESS_BAR 104

#define IDC_MSG_TEXT 10
#define IDC_LICENSE_TEXT 10

#endif
