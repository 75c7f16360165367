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

/* DLG_SCOPE, the page that asks for whom the product is installed */
#define IDC_SCOPE_QUESTION 10
#define IDC_SCOPE_USER 11
#define IDC_SCOPE_MACHINE 12

/* DLG_FOLDER, the folder page */
#define IDC_FOLDER_TITLE 10
#define IDC_FOLDER_EDIT 11
#define IDC_FOLDER_BROWSE 12
#define IDC_LICENSE_TEXT 10
#define IDC_LICENSE_QUESTION 14

/* INET_SETUP_DLG, the component download dialog */
#define IDC_INET_ICON 100
#define IDC_INET_LIST 101
#define IDC_INET_STATUS 102
#define IDC_INET_MESSAGE 103
#define IDC_INET_PROGRESS 104
#define IDC_INET_LINE1 105
#define IDC_INET_LINE2 106
#define IDC_INET_ANIMATION 150
/* NEED_DOWNLOAD_DLG, the choice of how to get the components */
#define IDC_NEED_ICON 150
#define IDC_NEED_QUESTION 100
#define IDC_NEED_AUTO 101
#define IDC_NEED_MANUAL 102
#define IDC_NEED_LOCAL 103
/* The download animation (AVI) */
#define IDR_DOWNLOAD_AVI 160

#endif
