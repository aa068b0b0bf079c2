#!/bin/sh
# Builds the layout fixture PDFs from their Markdown sources, one producer each:
#   office_report.md  -> ODT (pandoc) -> PDF by LibreOffice
#   office_listing.md -> ODT (pandoc) -> PDF by LibreOffice (suspended hyphens, a listing)
#   office_table_2x2.md, office_table_3x3.md -> the same (a short table alone on a page)
#   browser_notes.md  -> HTML (pandoc) -> PDF by headless Chromium's print-to-PDF
#   groff_columns.md  -> ms (pandoc) set in two columns -> PDF by groff
#   groff_tables.md   -> ms (pandoc) set in two columns with tbl -> PDF by groff (wrapped cells)
#   groff_compounds.md -> ms (pandoc) -> PDF by groff (compounds and hyphenation at line ends)
# Usage: leafscan/tools/make_layout_fixtures.sh  (writes into tests/fixtures/layout)
set -eu
dir=$(cd "$(dirname "$0")/../tests/fixtures/layout" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

pandoc -f gfm -t odt -o "$tmp/office_report.odt" "$dir/office_report.md"
soffice --headless --norestore -env:UserInstallation=file://$tmp/lo \
  --convert-to pdf --outdir "$tmp" "$tmp/office_report.odt" >/dev/null
cp "$tmp/office_report.pdf" "$dir/"

pandoc -f gfm -t odt -o "$tmp/office_listing.odt" "$dir/office_listing.md"
soffice --headless --norestore -env:UserInstallation=file://$tmp/lo \
  --convert-to pdf --outdir "$tmp" "$tmp/office_listing.odt" >/dev/null
cp "$tmp/office_listing.pdf" "$dir/"

for name in office_table_2x2 office_table_3x3; do
  pandoc -f gfm -t odt -o "$tmp/$name.odt" "$dir/$name.md"
  soffice --headless --norestore -env:UserInstallation=file://$tmp/lo \
    --convert-to pdf --outdir "$tmp" "$tmp/$name.odt" >/dev/null
  cp "$tmp/$name.pdf" "$dir/"
done

pandoc -f gfm -s --metadata title=notes -V pagetitle=notes -t html5 \
  -o "$tmp/browser_notes.html" "$dir/browser_notes.md"
# pandoc's standalone title block would add a heading of its own: drop it.
sed -i '/<header id="title-block-header">/,/<\/header>/d' "$tmp/browser_notes.html"
chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
  --print-to-pdf="$dir/browser_notes.pdf" "file://$tmp/browser_notes.html" 2>/dev/null

pandoc -f gfm -t ms -o "$tmp/groff_columns.ms" "$dir/groff_columns.md"
# Two columns from the first section heading on; the title stays full width.
awk 'BEGIN{done=0} /^\.SH 2/ && !done {print ".2C"; done=1} {print}' \
  "$tmp/groff_columns.ms" > "$tmp/columns.ms"
groff -ms -Tpdf -P-p11i,8.5i "$tmp/columns.ms" > "$dir/groff_columns.pdf"

pandoc -f gfm -t ms -o "$tmp/groff_tables.ms" "$dir/groff_tables.md"
awk 'BEGIN{done=0} /^\.SH 2/ && !done {print ".2C"; done=1} {print}' \
  "$tmp/groff_tables.ms" > "$tmp/tables.ms"
groff -ms -t -k -Tpdf -P-p11i,8.5i "$tmp/tables.ms" > "$dir/groff_tables.pdf"

pandoc -f gfm -t ms -o "$tmp/groff_compounds.ms" "$dir/groff_compounds.md"
groff -ms -Tpdf "$tmp/groff_compounds.ms" > "$dir/groff_compounds.pdf"

# Three pages by groff; qpdf then drops the second page's /Contents (a valid blank page).
printf '.PP\nThe first page holds this sentence.\n.bp\n.PP\nThe second page will lose its contents.\n.bp\n.PP\nThe third page follows a blank one.\n' \
  > "$tmp/blank.ms"
groff -ms -Tpdf "$tmp/blank.ms" > "$tmp/blank.pdf"
qpdf --qdf --object-streams=disable "$tmp/blank.pdf" "$tmp/blank.qdf"
awk '/^%% Page 2$/ {p = 1} p && /\/Contents \[/ {skip = 1}
     skip { if (/^  \]/) { skip = 0; p = 0 }; next } {print}' "$tmp/blank.qdf" |
  fix-qdf > "$tmp/blank_fixed.qdf"
qpdf --object-streams=generate "$tmp/blank_fixed.qdf" "$dir/blank_page.pdf"
