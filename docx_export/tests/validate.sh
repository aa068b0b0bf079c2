#!/usr/bin/env bash
# Validity of the DOCX export: every package the export tests write must open in
# LibreOffice (converted headless to PDF) and read back through pandoc, with its headings
# coming back as headings in both.
#   validate.sh TEST_DOCX_EXPORT TEST_APP
# Needs soffice (libreoffice-writer-nogui), pandoc, qpdf and python3; exits 77 (skipped)
# when LibreOffice or pandoc is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
test_docx_export="${1:?test_docx_export binary}"
test_app="${2:?test_app binary}"

for tool in soffice pandoc qpdf python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "validate: $tool is not installed (scripts/install-deps.sh installs it); skipped"
    exit 77
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/docx-validate-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docx" "$work/pdf" "$work/profile"

# The pathological inputs are about speed, not validity, and would take LibreOffice long.
QUILLET_DOCX_OUT="$work/docx" "$test_docx_export" --gtest_filter='-Pathological.*' >"$work/tests.log" 2>&1 \
  || { cat "$work/tests.log"; echo "validate: test_docx_export failed"; exit 1; }
QUILLET_DOCX_OUT="$work/docx" "$test_app" --gtest_filter='ExportDocx.*' >>"$work/tests.log" 2>&1 \
  || { cat "$work/tests.log"; echo "validate: test_app failed"; exit 1; }

count=$(find "$work/docx" -name '*.docx' | wc -l)
if [ "$count" -eq 0 ]; then
  echo "validate: the tests wrote no packages"
  exit 1
fi
echo "validate: $count packages"

# One LibreOffice run for all packages, with a private profile.
soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
  --convert-to pdf --outdir "$work/pdf" "$work"/docx/*.docx >"$work/soffice.log" 2>&1 || true

python3 "$here/check_packages.py" "$work/docx" "$work/pdf"
