/*
 * Builds the base64 decode table once, on first use, and constructs the MIME decoder from it with
 * '=' as the fill character.
 */
#include "reception/IdCoderMIME.h"

namespace varnok {

namespace {

const TIdDecodeTable& MimeDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        BuildDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", t);
        return t;
    }();
    return table;
}

} // namespace

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(MimeDecodeTable(), '=') {}

} // namespace varnok
