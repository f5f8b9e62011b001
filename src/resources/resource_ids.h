/* Resource and control ids shared by the resource script and the dialog code.
   Plain #defines so that windres' preprocessor can read this file too. */
#ifndef KX_RESOURCE_IDS_H
#define KX_RESOURCE_IDS_H

#define IDI_MODULE          100
#define IDB_SIDEBAR         101

/* STARTDLG */
#define IDC_DESTINATION     101
#define IDC_BROWSE          102
#define IDC_TEXTAREA        103
#define IDC_PROGRESS        104
#define IDC_PICTURE         105

/* GETPASSWORD1 */
#define IDC_PASSWORD        101
#define IDC_PASSWORD_FILE   102

/* ASKNEXTVOL */
#define IDC_VOLUME_NAME     101
#define IDC_VOLUME_BROWSE   102

/* REPLACEFILEDLG */
#define IDC_REPLACE_NAME    101
#define IDC_OLD_ICON        102
#define IDC_NEW_ICON        103
#define IDC_OLD_SIZE        104
#define IDC_NEW_SIZE        105
#define IDC_OLD_TIME        106
#define IDC_NEW_TIME        107
#define IDC_REPLACE_YES     108
#define IDC_REPLACE_NO      109
#define IDC_REPLACE_RENAME  110
#define IDC_REPLACE_YESALL  111
#define IDC_REPLACE_NOALL   112
#define IDC_REPLACE_CANCEL  113

/* LICENSEDLG */
#define IDC_LICENSE_TEXT    101
#define IDC_LICENSE_PICTURE 102

/* RENAMEDLG */
#define IDC_RENAME_FROM     101
#define IDC_RENAME_TO       102

#endif
