<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="TessalyAboutMenuTitle">
        <source>About Tessaly</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TessalyHideMenuTitle">
        <source>Hide Tessaly</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TessalyQuitMenuTitle">
        <source>Quit Tessaly</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TessalyHelpMenuTitle">
        <source>Tessaly Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TessalyMenuTitle">
        <source>Tessaly</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MergeTitle">
        <source>Merge</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MergeAllTitle">
        <source>Merge All</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrvinetAboutMenuTitle">
        <source>About Orvinet</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrvinetHideMenuTitle">
        <source>Hide Orvinet</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrvinetQuitMenuTitle">
        <source>Quit Orvinet</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrvinetHelpMenuTitle">
        <source>Orvinet Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrvinetMenuTitle">
        <source>Orvinet</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PictavoAboutMenuTitle">
        <source>About Pictavo</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PictavoHideMenuTitle">
        <source>Hide Pictavo</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PictavoQuitMenuTitle">
        <source>Quit Pictavo</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PictavoMenuTitle">
        <source>Pictavo</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PictavoHelpMenuTitle">
        <source>Pictavo Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenDialogTitle">
        <source>Add Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenDialogButton">
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordAlertMsg">
        <source>The file “%1” is protected. Enter its password to add it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="IndexColumnTitle">
        <source>No.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FilePathColumnTitle">
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AngleColumnTitle">
        <source>Angle</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeColumnTitle">
        <source>Size (pt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindColumnTitle">
        <source>Kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ReplaceFileTitle">
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ReplaceFileMsg">
        <source>A file with the same name already exists in the folder. Replacing it will overwrite its current contents.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CancelButtonString">
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ReplaceButtonString">
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ContactSupportMenuTitle">
        <source>Contact Support…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CustomPageSizeTitle">
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OkButtonString">
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="NoTitle">
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="EmptyPresetAlertTitle">
        <source>Please enter a name for the preset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DefaultPresetAlertTitle">
        <source>“%1” is a built-in page size. Please choose another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PresetExistAlertMsg">
        <source>A preset named “%1” already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ReplaceButtonTitle">
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PresetNotExistAlertMsg">
        <source>There is no preset named “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RemoveExistPresetAlertMsg">
        <source>Do you want to remove the preset “%1”?</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RemoveButtonTitle">
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportingMany">
        <source>Exporting file %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportingOne">
        <source>Exporting %1 of %2 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="Saving">
        <source>Saving…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenPDFFileTitle">
        <source>Open PDF File</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenDestinationTitle">
        <source>Open Destination Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionCompleteTitle">
        <source>Conversion Complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SuccessfullConvertMsg">
        <source>The files were converted to PDF successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionFailedMsg">
        <source>Some files could not be converted to PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionWriteFailedMsg">
        <source>The PDF file could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="Export">
        <source>Export to PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FailureDetailsName">
        <source>Files and reasons</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AboutPurpose">
        <source>Turns images, text documents, HTML pages and PDF files into PDF files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AboutLicence">
        <source>Licensed under the GNU General Public License, version 3 or later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AboutLibraries">
        <source>Uses Qt %1, qpdf %2 and poppler %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AboutBoxTitle">
        <source>About Pagloom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AddFilesFailedMsg">
        <source>Some files could not be added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AddFilesFailedCountMsg">
        <source>%1 files could not be added:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionFailedCountMsg">
        <source>%1 files could not be converted to PDF:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordWrongMsg">
        <source>The password is not correct, or it does not allow printing. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionCancelledMsg">
        <source>The export was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionCancelledMergedMsg">
        <source>No PDF file was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ConversionCancelledCountMsg">
        <source>%1 of %2 files were written to PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FileListName">
        <source>Files to convert</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TextColorWellName">
        <source>Text color</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FontStyleName">
        <source>Font style</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FontSizeName">
        <source>Font size</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DownsampleResolutionName">
        <source>Downsampling resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="StepperName">
        <source>Change %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddAccessoryView</name>
    <message id="AddRecursiveTitle">
        <source>Add the files of subfolders too</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddPresetDialog</name>
    <message id="AddPresetDialogTitle">
        <source>Page Size Presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PresetNameLabel">
        <source>Preset name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RemovePresetTitle">
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CancelPresetTitle">
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SavePresetTitle">
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message id="PageSetupOptionsTitle">
        <source>Page Setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeLabel">
        <source>Page size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SavePresetButton">
        <source>Presets…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeUnitLabel">
        <source>Units:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeBoxTitle">
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="WidthLabel">
        <source>Width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HeightLabel">
        <source>Height:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MarginBoxTitle">
        <source>Margins</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="LeftMarginLabel">
        <source>Left:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TopMarginLabel">
        <source>Top:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RightMarginLabel">
        <source>Right:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="BottomMarginLabel">
        <source>Bottom:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OrientationBoxTitle">
        <source>Orientation</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PortraitTitle">
        <source>Portrait</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="LandscapeTitle">
        <source>Landscape</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ImageOptionsTitle">
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ColorModelTitle">
        <source>Color model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ImagePageSizeTitle">
        <source>Page size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeFromImageTitle">
        <source>Same as image size</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeFitImageTitle">
        <source>Fit image on the page size of the page setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CenterHorizontallyTitle">
        <source>Center horizontally</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CenterVerticallyTitle">
        <source>Center vertically</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DownsampleTitle">
        <source>Downsample images to</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DPILabel">
        <source>dpi</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PlainTextOptionsTitle">
        <source>Plain Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FontTitle">
        <source>Font:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ShowFontsButton">
        <source>Fonts…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TextColorTitle">
        <source>Color:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OverrideRichTextTitle">
        <source>Apply this font and color to rich text documents too</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MetadataOptionsTitle">
        <source>Metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MetadataTitleLabel">
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MetadataAuthorLabel">
        <source>Author:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MetadataSubjectLabel">
        <source>Subject:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MetadataKeywordsLabel">
        <source>Keywords:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SecurityOptionsTitle">
        <source>Security</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenPasswordCheckTitle">
        <source>Require a password to open the document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="OpenPasswordLabel">
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RestrictPasswordCheckTitle">
        <source>Require a password to change permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RestrictPasswordLabel">
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AllowPrintingTitle">
        <source>Allow printing</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AllowCopyingTitle">
        <source>Allow copying of text and images</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MergeFilesTitle">
        <source>Merge all files into a single PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportTitle">
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportAllTitle">
        <source>Export All</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FileMenuTitle">
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="EditMenuTitle">
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ToolMenuTitle">
        <source>&amp;Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HelpMenuBarTitle">
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ToolbarTitle">
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AddFilesMenuTitle">
        <source>Add Files…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportMenuTitle">
        <source>Export…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ExportAllMenuTitle">
        <source>Export All…</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CloseWindowMenuTitle">
        <source>Close Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HideMenuTitle">
        <source>Hide Pagloom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="QuitMenuTitle">
        <source>Quit Pagloom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SelectAllMenuTitle">
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RemoveMenuTitle">
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RemoveAllMenuTitle">
        <source>Remove All</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MoveTopMenuTitle">
        <source>Move to Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MoveUpMenuTitle">
        <source>Move Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MoveDownMenuTitle">
        <source>Move Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="MoveBottomMenuTitle">
        <source>Move to Bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RotateLeftMenuTitle">
        <source>Rotate Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RotateRightMenuTitle">
        <source>Rotate Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="AboutMenuTitle">
        <source>About Pagloom</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HelpMenuTitle">
        <source>Pagloom Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RateMenuTitle">
        <source>Rate Pagloom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MergeAccessoryView</name>
    <message id="MergeOutlinesTitle">
        <source>Merge outlines</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="GroupOutlinesTitle">
        <source>Group outlines under file names</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordSheet</name>
    <message id="PasswordSheetTitle">
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordApplyAllTitle">
        <source>Use this password for the other protected files</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordSkipTitle">
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordCancelTitle">
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordOKTitle">
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgressSheet</name>
    <message id="ProgressSheetTitle">
        <source>Exporting</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ProgressCancelTitle">
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
