#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<name>/: small, valid or nearly valid inputs of
each kind, made with real tools where one exists (cjpeg, ImageMagick) and by hand where the format is ours.
Run from this folder; existing seeds (crash inputs kept after a fix among them) are left alone."""
import io, os, plistlib, struct, subprocess, tempfile, zipfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(corpus, name, data):
    folder = os.path.join(HERE, 'corpus', corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('latin-1'))


def tool(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def ppm(width, height):
    pixels = bytes((x * 40 + y * 7) % 256 for y in range(height) for x in range(width * 3))
    return b'P6 %d %d 255\n' % (width, height) + pixels


def pgm(width, height):
    return b'P5 %d %d 255\n' % (width, height) + bytes((x * 30 + y) % 256 for y in range(height) for x in range(width))


def tiff_with_orientation(orientation):
    # Little-endian TIFF: IFD0 with Orientation, XResolution and YResolution.
    entries = [(0x0112, 3, 1, orientation), (0x011A, 5, 1, 8 + 2 + 3 * 12 + 4), (0x011B, 5, 1, 8 + 2 + 3 * 12 + 12)]
    out = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack('<HHII', tag, kind, count, value)
    return out + struct.pack('<I', 0) + struct.pack('<II', 72, 1) + struct.pack('<II', 300, 1)


def seeds_images():
    put('exif_block', 'orientation-6.tif', tiff_with_orientation(6))
    put('exif_block', 'big-endian-header.tif', b'MM\x00*' + struct.pack('>I', 8) + struct.pack('>H', 1) +
        struct.pack('>HHIHH', 0x0112, 3, 1, 3, 0) + struct.pack('>I', 0))
    with tempfile.TemporaryDirectory() as tmp:
        rgb, gray = os.path.join(tmp, 'a.ppm'), os.path.join(tmp, 'g.pgm')
        open(rgb, 'wb').write(ppm(16, 12))
        open(gray, 'wb').write(pgm(9, 7))
        put('jpeg', 'baseline.jpg', tool(['cjpeg', '-quality', '80', rgb]))
        put('jpeg', 'progressive.jpg', tool(['cjpeg', '-progressive', rgb]))
        put('jpeg', 'arithmetic.jpg', tool(['cjpeg', '-arithmetic', rgb]))
        put('jpeg', 'grayscale.jpg', tool(['cjpeg', gray]))
        put('jpeg', 'restart-markers.jpg', tool(['cjpeg', '-restart', '1', '-sample', '2x2', rgb]))
        # Our own codecs: the first byte picks PSD 0, TGA 1, SGI 2, MacPaint 3, QuickTime image 4, fax 5, BMP 6.
        for index, kind, extra in ((0, 'psd', []), (1, 'tga', []), (1, 'tga', ['-compress', 'RLE']),
                                   (2, 'sgi', []), (2, 'sgi', ['-compress', 'RLE']), (6, 'bmp', []),
                                   (6, 'bmp', ['-compress', 'RLE', '-type', 'Palette'])):
            data = tool(['convert', rgb] + extra + ['%s:-' % kind])
            put('own_codecs', '%s%s.%s' % (kind, '-rle' if extra else '', kind), bytes([index]) + data)
        put('own_codecs', 'macpaint.mac', bytes([3]) + b'\x00' * 512 + bytes([0xFB, 0xAA]) * 720)
        put('own_codecs', 'fax-g3-row.g3', bytes([5]) + bytes([0x00, 0x10, 0x01, 0x35, 0x00, 0x20]) * 4)


def seeds_calculator():
    for name, program in (('sine', b'{ 360 mul sin 2 div 0.5 add }'),
                          ('ifelse', b'{ dup 0.5 gt { 1 exch sub } { 2 mul } ifelse }'),
                          ('copy-roll', b'{ dup dup 3 copy pop pop 3 1 roll add add 3 div }'),
                          ('stack-ops', b'{ 2 index exch pop cvi 3 mod abs cvr sqrt ln exp }')):
        put('calculator', name + '.ps', b'\x05' + program)


def docx(body):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr('word/document.xml', '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats'
                   '.org/wordprocessingml/2006/main"><w:body>%s</w:body></w:document>' % body)
    return out.getvalue()


def odt(body):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('mimetype', 'application/vnd.oasis.opendocument.text', compress_type=zipfile.ZIP_STORED)
        z.writestr('content.xml', '<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:'
                   'opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
                   '<office:body><office:text>%s</office:text></office:body></office:document-content>' % body)
    return out.getvalue()


def seeds_text():
    sample = open(os.path.join(HERE, '..', 'data', 'text', 'word97-formatted-text-with-table.doc'), 'rb').read()
    put('word97_reader', 'sample.doc', sample)
    put('compound_file', 'sample.doc', sample)
    put('docx_reader', 'runs.docx', docx('<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r><w:r><w:t xml:space='
                                  '"preserve"> and plain</w:t></w:r></w:p><w:p><w:r><w:tab/><w:t>Tab</w:t></w:r></w:p>'))
    put('docx_reader', 'word2003.xml', '<?xml version="1.0"?><w:wordDocument xmlns:w="http://schemas.microsoft.com/office/'
        'word/2003/wordml"><w:body><w:p><w:r><w:t>Word 2003</w:t></w:r></w:p></w:body></w:wordDocument>')
    put('odt_reader', 'spans.odt', odt('<text:h>Title</text:h><text:p>One <text:span>two</text:span><text:s text:c="3"/>'
                                'three<text:line-break/>four</text:p>'))
    put('odt_reader', 'flat.fodt', '<?xml version="1.0"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:'
        'xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>'
        '<text:p>Flat</text:p></office:text></office:body></office:document>')
    put('rtf_reader', 'fonts.rtf', r'{\rtf1\ansi\deff0{\fonttbl{\f0 Times;}{\f1 Courier;}}{\colortbl;\red255\green0\blue0;}'
        r'\f0\fs24 Plain \b bold\b0 \i italic\i0 \cf1 red\cf0\par \f1 mono \u8364? \'e9\par}')
    put('rtf_reader', 'table.rtf', r'{\rtf1\ansi\trowd\cellx1000\cellx2000 a\cell b\cell\row\pard\qc centred\par'
        r'{\pict\pngblip\picw10\pich10 89504e47}}')
    put('rtf_reader', 'flat-rtfd.rtf', r'{\rtf1\ansi{\*\shppict{\pict\jpegblip ffd8ffd9}}{\field{\*\fldinst HYPERLINK '
        r'"https://example.com"}{\fldrslt link}}\par}')
    put('plain_text_reader', 'utf8.txt', 'Line one\nLine two with tabs\there\r\nÜnïcödé – “quotes”\f\nafter form feed\n'.encode('utf-8'))
    put('plain_text_reader', 'utf16le.txt', '\ufeffUTF-16 text\nsecond line\n'.encode('utf-16-le'))
    put('plain_text_reader', 'latin1.txt', 'caf\xe9 na\xefve\n'.encode('latin-1'))
    put('plain_text_reader', 'long-line.txt', ('word ' * 400 + '\n').encode())


def pdf_stream(dictionary, data):
    return b'<< %s /Length %d >>\nstream\n' % (dictionary, len(data)) + data + b'\nendstream'


def seeds_pdf():
    gray = bytes(range(0, 256, 16)) * 4
    put('pdf_image', 'gray-8bit.obj', pdf_stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 '
                                                 b'/ColorSpace /DeviceGray /BitsPerComponent 8', gray))
    put('pdf_image', 'rgb-flate.obj', pdf_stream(b'/Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB '
                                                 b'/BitsPerComponent 8 /Filter /FlateDecode',
                                                 zlib.compress(bytes(range(48)))))
    put('pdf_image', 'stencil-decode.obj', pdf_stream(b'/Subtype /Image /Width 9 /Height 3 /ImageMask true '
                                                      b'/Decode [1 0]', b'\xaa\x80\x55\x00\xff\x80'))
    put('pdf_image', 'indexed-2bit.obj', pdf_stream(b'/Subtype /Image /Width 4 /Height 2 /BitsPerComponent 2 '
                                                    b'/ColorSpace [/Indexed /DeviceRGB 3 <ff0000 00ff00 0000ff ffffff>]',
                                                    b'\x1b\xe4'))
    put('pdf_image', 'smask-ref.obj', pdf_stream(b'/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceCMYK '
                                                 b'/BitsPerComponent 8 /SMask 2 0 R', bytes(range(16))) +
        b'\nendobj\n2 0 obj\n' + pdf_stream(b'/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray '
                                           b'/BitsPerComponent 8', b'\x80'))
    put('pdf_image', 'color-key-16bit.obj', pdf_stream(b'/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB '
                                                       b'/BitsPerComponent 16 /Mask [0 255 0 255 0 255]', bytes(12)))
    put('pdf_image', 'lab.obj', pdf_stream(b'/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace '
                                           b'[/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -100 100] >>]',
                                           b'\x80\x10\xf0\x20\x80\x80'))
    with tempfile.TemporaryDirectory() as tmp:
        rgb = os.path.join(tmp, 'a.ppm')
        open(rgb, 'wb').write(ppm(8, 8))
        jpeg = tool(['cjpeg', rgb])
    put('pdf_image', 'dct.obj', pdf_stream(b'/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB '
                                           b'/BitsPerComponent 8 /Filter /DCTDecode', jpeg))
    put('pdf_image', 'ccitt-g4.obj', pdf_stream(b'/Subtype /Image /Width 8 /Height 2 /ImageMask true /Filter '
                                                b'/CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /Rows 2 >>',
                                                b'\x26\xa0\x00\x10\x01'))
    put('pdf_image', 'separation.obj', pdf_stream(b'/Subtype /Image /Width 3 /Height 1 /BitsPerComponent 8 '
                                                  b'/ColorSpace [/Separation /Spot /DeviceCMYK << /FunctionType 2 '
                                                  b'/Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]',
                                                  b'\x00\x80\xff'))

    icc = open('/usr/share/color/icc/ghostscript/sgray.icc', 'rb').read()
    put('pdf_color_space', 'device-rgb.obj', b'/DeviceRGB\n%samples\n' + bytes(range(30)))
    put('pdf_color_space', 'indexed.obj', b'[/Indexed /DeviceGray 2 <00 80 ff>]\n%samples\n\x00\x01\x02\x03')
    put('pdf_color_space', 'calrgb.obj', b'[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] '
        b'/Matrix [0.41 0.21 0.02 0.36 0.72 0.12 0.18 0.07 0.95] >>]\n%samples\n' + bytes(range(0, 240, 8)))
    put('pdf_color_space', 'calgray.obj', b'[/CalGray << /WhitePoint [0.95 1 1.09] /Gamma 1.8 >>]\n%samples\n'
        + bytes(range(0, 256, 32)))
    put('pdf_color_space', 'lab.obj', b'[/Lab << /WhitePoint [0.95 1 1.09] /Range [-128 127 -128 127] >>]\n'
        b'%samples\n' + bytes(range(0, 240, 10)))
    put('pdf_color_space', 'iccbased.obj', b'[/ICCBased 2 0 R]\nendobj\n2 0 obj\n' +
        pdf_stream(b'/N 1 /Alternate /DeviceGray', icc) + b'\n%samples\n\x00\x40\x80\xff')
    put('pdf_color_space', 'devicen-calculator.obj', b'[/DeviceN [/Cyan /Spot] /DeviceCMYK 2 0 R]\nendobj\n2 0 obj\n' +
        pdf_stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]', b'{ 0 0 }') +
        b'\n%samples\n\x00\xff\x80\x80\x10\x20')
    put('pdf_color_space', 'indexed-self.obj', b'[/Indexed 1 0 R 0 <00>]\n%samples\n\x00')

    put('pdf_function', 'exponential.obj', b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >>')
    put('pdf_function', 'sampled.obj', pdf_stream(b'/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] '
                                                  b'/Size [2 2] /BitsPerSample 8 /Order 3', bytes(range(0, 240, 20))))
    put('pdf_function', 'sampled-12bit.obj', pdf_stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] '
                                                        b'/BitsPerSample 12 /Encode [0 3] /Decode [0 1]',
                                                        b'\x00\x01\x23\x45\x67\x89'))
    put('pdf_function', 'stitching.obj', b'<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] /Bounds [0.5] '
        b'/Encode [0 1 1 0] >>\nendobj\n2 0 obj\n<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>\nendobj\n'
        b'3 0 obj\n<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 3 >>')
    put('pdf_function', 'stitching-cycle.obj', b'<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] '
        b'/Encode [0 1] >>')
    put('pdf_function', 'calculator.obj', pdf_stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1]',
                                                     b'{ 2 copy mul 3 1 roll add 2 div exch }'))


def seeds_text_runs():
    put('text_runs', 'html-fonts.html', b'\x00<p><span style="font-family:Courier; font-size:9pt">mono</span> '
        b'<b>bold</b> <i>italic</i><br/>next line</p><h1>Heading \xe2\x82\xac</h1><ul><li>item</li></ul>')
    put('text_runs', 'markdown.md', b'\x01# Title\n\nSome *emphasis* and **strong** text.\n\n| a | b |\n|---|---|\n'
        b'| 1 | 2 |\n')
    put('text_runs', 'plain.txt', '\x02Plain text with \\ braces { } and ünïcode \U0001F600\n\tTab\n'.encode('utf-8'))


def seeds_web_archive():
    main = {'WebResourceData': b'<html><img src="a.png"><iframe src="f.html"></iframe></html>',
            'WebResourceURL': 'https://example.com/dir/page.html', 'WebResourceMIMEType': 'text/html',
            'WebResourceTextEncodingName': 'UTF-8'}
    sub = {'WebResourceData': b'\x89PNG\r\n\x1a\n', 'WebResourceURL': 'https://example.com/dir/a.png',
           'WebResourceMIMEType': 'image/png'}
    frame = {'WebMainResource': {'WebResourceData': b'<p>frame</p>', 'WebResourceURL': 'https://example.com/dir/f.html',
                                 'WebResourceMIMEType': 'text/html'}}
    archive = {'WebMainResource': main, 'WebSubresources': [sub], 'WebSubframeArchives': [frame]}
    put('web_archive', 'page-binary.webarchive', plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
    put('web_archive', 'page-xml.webarchive', plistlib.dumps(archive, fmt=plistlib.FMT_XML))
    put('web_archive', 'file-url.webarchive', plistlib.dumps({'WebMainResource': {
        'WebResourceData': b'x', 'WebResourceURL': 'file:///tmp/page.html#top'}}, fmt=plistlib.FMT_BINARY))


if __name__ == '__main__':
    seeds_images()
    seeds_calculator()
    seeds_text()
    seeds_pdf()
    seeds_text_runs()
    seeds_web_archive()
