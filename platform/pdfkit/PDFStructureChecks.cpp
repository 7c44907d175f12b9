/*
 * Detects two structures with qpdf: page objects written directly inside /Kids, and a form field
 * tree that repeats, nests too deep or grows too large. Each is found by a recursive walk bounded
 * in depth and guarded by a set of the indirect objects already met.
 */
#include "PDFStructureChecks.h"

#include <qpdf/QPDF.hh>

#include <set>

namespace {

constexpr int kMaxPageTreeDepth = 64;

bool HasDirectKids(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& seen) {
    if (depth > kMaxPageTreeDepth || !node.isDictionary()) return false;
    // Meeting an indirect node a second time ends that branch with false, so cycles and shared
    // subtrees are walked only once.
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return false;
    for (int i = 0, n = kids.getArrayNItems(); i < n; ++i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        if (kid.isDictionary() && !kid.isIndirect()) return true;
        if (HasDirectKids(kid, depth + 1, seen)) return true;
    }
    return false;
}

// Walks the fields below kids; false as soon as a field is met twice, the nesting is too deep or the tree
// too large.
bool FieldsAreSound(QPDFObjectHandle kids, int depth, std::set<QPDFObjGen>& seen, int& count) {
    if (!kids.isArray()) return true;
    if (depth > kMaxFieldDepth) return false;
    for (int i = 0, n = kids.getArrayNItems(); i < n; ++i) {
        QPDFObjectHandle field = kids.getArrayItem(i);
        if (!field.isDictionary()) continue;
        // The count covers every dictionary field across the whole walk, direct ones too, and is
        // checked before the repeat test.
        if (++count > kMaxFieldCount) return false;
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) return false;
        if (!FieldsAreSound(field.getKey("/Kids"), depth + 1, seen, count)) return false;
    }
    return true;
}

}  // namespace

bool PageTreeHasDirectKids(QPDF& qpdf) {
    std::set<QPDFObjGen> seen;
    return HasDirectKids(qpdf.getRoot().getKey("/Pages"), 0, seen);
}

bool FieldTreeIsHostile(QPDF& qpdf) {
    QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return false;
    std::set<QPDFObjGen> seen;
    int count = 0;
    // A missing or non-array /Fields passes as sound.
    return !FieldsAreSound(form.getKey("/Fields"), 0, seen, count);
}

