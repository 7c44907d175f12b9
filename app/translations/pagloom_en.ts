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
    <message id="ValueNotProperTitle">
        <source>The provided %1 value &quot;%2&quot; is not proper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ProperValueMsg">
        <source>Please enter proper value</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="InvalidSecurityOptionTitle">
        <source>Invalid Security Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="WidthValueName">
        <source>width</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HeightValueName">
        <source>height</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="LeftMarginValueName">
        <source>left margin</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="TopMarginValueName">
        <source>top margin</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="RightMarginValueName">
        <source>right margin</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="BottomMarginValueName">
        <source>bottom margin</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PasswordMissingMsg">
        <source>Please either deselect the &apos;%1&apos; option or enter the password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="HorizontalMarginsTooWideTitle">
        <source>The provided total of left(&quot;%1&quot;) and right(&quot;%2&quot;) margin values are exceeding provided page width.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="VerticalMarginsTooTallTitle">
        <source>The provided total of top(&quot;%1&quot;) and bottom(&quot;%2&quot;) margin values are exceeding provided page height.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="InvalidImageOptionTitle">
        <source>Invalid Image Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DownsampleValueMsg">
        <source>Downsampling images value should be greater than 0 dpi. Please enter proper downsampling dpi value</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="InvalidPlainTextOptionTitle">
        <source>Invalid Plain Text Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="FontSizeValueMsg">
        <source>Text Font Size value should be greater than 0. Please enter proper Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="DiscardValueButton">
        <source>Discard Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ImageQualitySliderName">
        <source>JPEG compression quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeUnitInchesTitle">
        <source>Inches</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeUnitCentimetersTitle">
        <source>Centimeters</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeUnitMillimetersTitle">
        <source>Millimeters</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="SizeUnitPointsTitle">
        <source>Points</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeA3Title">
        <source>A3 (297 × 420 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeA4Title">
        <source>A4 (210 × 297 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeA5Title">
        <source>A5 (148 × 210 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeB5Title">
        <source>B5 (176 × 250 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeEnvelope10Title">
        <source>Envelope #10 (105 × 241 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeEnvelopeChoukei3Title">
        <source>Envelope Choukei 3 (120 × 235 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeEnvelopeDLTitle">
        <source>Envelope DL (110 × 220 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeJISB5Title">
        <source>JIS B5 (182 × 257 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSize16KTitle">
        <source>16K (197 × 273 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeSuperBTitle">
        <source>Super B (330 × 483 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeTabloidTitle">
        <source>Tabloid (279 × 432 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeArchBTitle">
        <source>Arch B (305 × 457 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeUSLegalTitle">
        <source>US Legal (216 × 356 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageSizeUSLetterTitle">
        <source>US Letter (216 × 279 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="PageCountColumnTitle">
        <source>Page Count</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ImageQualityLabel">
        <source>JPEG Compression Quality (%1%):</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="NewPresetName">
        <source>Page Size Preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindTextDocument">
        <source>Text document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPlainTextDocument">
        <source>Plain Text document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindRichTextDocumentWithAttachments">
        <source>Rich Text document with Attachments</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindRichTextDocument">
        <source>Rich Text document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSourceCode">
        <source>Source Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCPlusPlusSource">
        <source>C++ Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCPlusPlusHeader">
        <source>C++ Header</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindObjectiveCSource">
        <source>Objective-C Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindObjectiveCPlusPlusSource">
        <source>Objective-C++ Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCSource">
        <source>C Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCHeader">
        <source>C Header</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindJavaSource">
        <source>Java Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindShellScript">
        <source>Shell script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindScriptCode">
        <source>Script Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCShellScript">
        <source>C-Shell script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPerlScript">
        <source>Perl script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPythonScript">
        <source>Python script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindRubyScript">
        <source>Ruby script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPHPScript">
        <source>PHP script</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindAppleScriptText">
        <source>AppleScript Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindXMLDocument">
        <source>XML document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMicrosoftWord97To2004Document">
        <source>Microsoft Word 97 - 2004 document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMicrosoftWord97To2004DocumentTemplate">
        <source>Microsoft Word 97 - 2004 document template</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMicrosoftWordDocument">
        <source>Microsoft Word document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMicrosoftWordDocumentTemplate">
        <source>Microsoft Word document template</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOpenDocument">
        <source>OpenDocument</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOpenDocumentText">
        <source>OpenDocument Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOpenDocumentTextTemplate">
        <source>OpenDocument Text template</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindHTMLDocument">
        <source>HTML document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindXHTMLTextDocument">
        <source>XHTML Text document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindWebArchive">
        <source>Web archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSVGImage">
        <source>SVG Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOpenDocumentHTMLTemplate">
        <source>OpenDocument HTML template</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindRichTextDocumentWithAttachmentsLower">
        <source>Rich Text document with attachments</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCPlusPlusSourceLower">
        <source>C++ source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCCPlusPlusHeader">
        <source>C/C++ header</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindObjectiveCSourceLower">
        <source>Objective-C source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindObjectiveCPlusPlusSourceLower">
        <source>Objective-C++ source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCSourceLower">
        <source>C source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindJavaSourceLower">
        <source>Java source</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindAppleScriptTextLower">
        <source>AppleScript text</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindLogFile">
        <source>Log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindFlatOpenDocumentText">
        <source>Flat OpenDocument Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindDocument">
        <source>document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindImage">
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindJPEGImage">
        <source>JPEG image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindJPEG2000Image">
        <source>JPEG-2000 image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindTIFFImage">
        <source>TIFF image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindGIFImage">
        <source>GIF image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPNGImage">
        <source>PNG image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindQuickTimeImage">
        <source>QuickTime image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindAppleIcon">
        <source>Apple icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindWindowsBitmap">
        <source>Windows bitmap</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindWindowsIcon">
        <source>Windows icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindFAXImage">
        <source>FAX image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMacPaintImage">
        <source>MacPaint image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindXBitmapImage">
        <source>X bitmap image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCameraRawImage">
        <source>Camera raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindAdobePhotoshopDocument">
        <source>Adobe Photoshop document</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindTGAImage">
        <source>TGA image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSiliconGraphicsImage">
        <source>Silicon Graphics image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOpenEXRImage">
        <source>OpenEXR image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindFlashPixImage">
        <source>FlashPix image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindAdobeRawImage">
        <source>Adobe raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCanonCRWRawImage">
        <source>Canon CRW raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCanonCR2RawImage">
        <source>Canon CR2 raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCanonTIFRawImage">
        <source>Canon TIF raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindNikonRawImage">
        <source>Nikon raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindOlympusRawImage">
        <source>Olympus raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindFujiRawImage">
        <source>Fuji raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSonyRawImage">
        <source>Sony raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSonyARWRawImage">
        <source>Sony ARW raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMinoltaRawImage">
        <source>Minolta raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindKodakRawImage">
        <source>Kodak raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPanasonicRawImage">
        <source>Panasonic raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPentaxRawImage">
        <source>Pentax raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindLeafRawImage">
        <source>Leaf raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindLeicaRawImage">
        <source>Leica raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindHasselbladFFFRawImage">
        <source>Hasselblad FFF raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindHasselblad3FRRawImage">
        <source>Hasselblad 3FR raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindARRIFLEXRawImage">
        <source>ARRIFLEX raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindCasioRawImage">
        <source>Casio raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindEpsonRawImage">
        <source>Epson raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindMamiyaRawImage">
        <source>Mamiya raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindLogitechRawImage">
        <source>Logitech raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindRawzorRawImage">
        <source>Rawzor raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSamsungRawImage">
        <source>Samsung raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindSigmaRawImage">
        <source>Sigma raw image</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="KindPortableDocumentFormat">
        <source>Portable Document Format (PDF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CommandLineDescription">
        <source>Turns images, text documents, HTML pages and PDF files into PDF files.
Opens the window with the given files and folders in its list (folders with their subfolders).</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CommandLineFilesHelp">
        <source>Files and folders to add to the list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CommandLineFilesSyntax">
        <source>[FILES…]</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="CommandLineTryHelp">
        <source>Try &apos;%1 --help&apos; for more information.</source>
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
    <message id="ColorModelRGBTitle">
        <source>RGB</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ColorModelCMYKTitle">
        <source>CMYK</source>
        <translation type="unfinished"></translation>
    </message>
    <message id="ColorModelGrayscaleTitle">
        <source>Grayscale</source>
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
