#!/usr/bin/env python3
"""Writes the fixture PDFs of leafscan's tests into tests/fixtures/.

Raw PDF is written here byte by byte (so that damaged structures can be made on purpose);
object streams and encryption are added with the qpdf command-line tool. Run by hand:

    python3 leafscan/tools/make_fixtures.py [--out DIR]
"""
import argparse
import os
import struct
import subprocess
import tempfile
import zlib


def build_pdf(objects, root=1, trailer_extra=b"", header=b"%PDF-1.7"):
    """objects: list of bodies (bytes) for objects 1..n, without "n 0 obj"/"endobj"."""
    out = bytearray(header + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R " % (len(objects) + 1, root)
    out += trailer_extra + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def flate_stream(data, extra=b""):
    return stream(zlib.compress(data, 9), b"/Filter /FlateDecode " + extra)


def one_page(content, fonts, extra_objects=(), info=None, page_extra=b""):
    """Catalog 1, Pages 2, Page 3, content 4, then one object per font, then extras.
    fonts: list of (resource name, font dictionary body)."""
    font_refs = b" ".join(b"/%s %d 0 R" % (name, 5 + i) for i, (name, _) in enumerate(fonts))
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << " + font_refs + b" >> >> " + page_extra + b">>",
        flate_stream(content),
    ] + [body for _, body in fonts] + list(extra_objects)
    trailer = b""
    if info is not None:
        objs.append(info)
        trailer = b"/Info %d 0 R " % len(objs)
    return build_pdf(objs, trailer_extra=trailer)


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"

TO_UNICODE = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CMapName /Test-UCS def
/CMapType 2 def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
2 beginbfchar
<0001> <0048>
<0002> <0069>
endbfchar
1 beginbfrange
<0010> <0012> <0041>
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""


def type0_font(to_unicode_ref=None):
    body = (b"<< /Type /Font /Subtype /Type0 /BaseFont /TestCID /Encoding /Identity-H "
            b"/DescendantFonts [] ")
    if to_unicode_ref:
        body += b"/ToUnicode %d 0 R " % to_unicode_ref
    return body + b">>"


def qpdf(*args):
    subprocess.run(["qpdf", *args], check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "tests", "fixtures"))
    args = ap.parse_args()
    out = args.out
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    info = (b"<< /Title (Fixture) /Author <FEFF00C9006D0069006C0065> "
            b"/CreationDate (D:20230415103000+02'00') >>")
    basic = one_page(b"BT /F1 12 Tf 72 700 Td (Hello World) Tj 0 -20 Td (caf\\351) Tj ET",
                     [(b"F1", HELVETICA)], info=info)
    write("basic.pdf", basic)
    write("junk_before_header.pdf",
          b"From: sender@example.invalid\r\nSubject: report\r\n\r\n" + basic)

    # Two pages, used as the base of the object-stream and encrypted files.
    two_pages = build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        flate_stream(b"BT /F1 12 Tf 72 700 Td (First page) Tj ET"),
        HELVETICA,
        b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        flate_stream(b"BT /F1 12 Tf 72 700 Td (Second page) Tj ET"),
    ])
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.pdf")
        with open(base, "wb") as f:
            f.write(two_pages)
        qpdf("--object-streams=generate", "--static-id", base, os.path.join(out, "objstm.pdf"))
        qpdf("--static-id", "--encrypt", "", "owner-secret", "256", "--", base,
             os.path.join(out, "aes256_empty_user.pdf"))
        qpdf("--static-id", "--allow-weak-crypto", "--encrypt", "", "owner-secret", "128",
             "--use-aes=n", "--", base, os.path.join(out, "rc4_empty_user.pdf"))
        qpdf("--static-id", "--encrypt", "user-secret", "owner-secret", "256", "--", base,
             os.path.join(out, "user_password.pdf"))

    # Identity-H with a ToUnicode map: <0001 0002> is "Hi", <0010 0011 0012> is "ABC".
    write("identity_h_tounicode.pdf", one_page(
        b"BT /F1 12 Tf 72 700 Td <00010002> Tj 0 -20 Td <001000110012> Tj ET",
        [(b"F1", type0_font(6))], [flate_stream(TO_UNICODE)]))
    # Identity-H without ToUnicode: the strings reach the raw-bytes stage.
    write("identity_h_no_tounicode.pdf", one_page(
        b"BT /F1 12 Tf 72 700 Td (plain UTF-8 \xc3\xa9) Tj 0 -20 Td (\\351t\\351) Tj ET",
        [(b"F1", type0_font())]))
    # Differences are not applied: F1 reads through StandardEncoding (quoteright at 0x27),
    # F2 through its ToUnicode map.
    diff = b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C] >>"
    write("differences.pdf", one_page(
        b"BT /F1 12 Tf 72 700 Td (AB's) Tj /F2 12 Tf 0 -20 Td <00010002> Tj ET",
        [(b"F1", b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding " + diff +
          b" >>"),
         (b"F2", b"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /Encoding " + diff +
          b" /ToUnicode 7 0 R >>")],
        [flate_stream(TO_UNICODE)]))

    # A /Parent loop above the page: 3 -> 4 -> 5 -> 4. Fonts sit in no Resources at all.
    write("parent_loop.pdf", build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 4 0 R /Contents 6 0 R >>",
        b"<< /Type /Pages /Parent 5 0 R /Kids [] /Count 0 >>",
        b"<< /Type /Pages /Parent 4 0 R /Kids [] /Count 0 >>",
        flate_stream(b"BT /F1 12 Tf 72 700 Td (loop) Tj ET"),
    ]))

    # A content stream that inflates to 256 MiB of spaces, over the 128 MiB cap.
    bomb = zlib.compressobj(9)
    chunk = b" " * (1 << 20)
    compressed = b"".join(bomb.compress(chunk) for _ in range(256)) + bomb.flush()
    write("flate_bomb.pdf", build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >>",
        stream(compressed, b"/Filter /FlateDecode "),
        stream(b"BT /F1 12 Tf (after the bomb) Tj ET"),
    ]))

    # Font object 5 sits in object stream 4, which inflates past the 128 MiB stream cap; the
    # cross-reference stream is the only way to find it.
    write("objstm_bomb.pdf", objstm_bomb())


def objstm_bomb():
    head = b"5 0 "
    co = zlib.compressobj(9)
    parts = [co.compress(head + b"<< /Type /Font /BaseFont /Helvetica >>")]
    chunk = b" " * (1 << 20)
    parts += [co.compress(chunk) for _ in range(130)]
    parts.append(co.flush())
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 6 0 R >>",
        stream(b"".join(parts),
               b"/Type /ObjStm /N 1 /First %d /Filter /FlateDecode " % len(head)),
    ]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objs, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    offsets.append(len(out))
    out += b"6 0 obj\n" + stream(b"BT /F1 12 Tf (x) Tj ET") + b"\nendobj\n"
    xref_at = len(out)
    rows = [(0, 0, 65535)] + [(1, off, 0) for off in offsets[:4]]
    rows += [(2, 4, 0), (1, offsets[4], 0), (1, xref_at, 0)]
    table = b"".join(struct.pack(">BIH", *row) for row in rows)
    out += (b"7 0 obj\n" + stream(table, b"/Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R ") +
            b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_at)
    return bytes(out)


if __name__ == "__main__":
    main()
