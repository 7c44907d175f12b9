/*
 * Derives, at construction, the file key and the /O and /U values (plus /OE, /UE and /Perms for
 * AES-256) from the protection's passwords, permission bits and first /ID element, then uses them
 * in two ways. dictionary() turns them into the /Encrypt dictionary text, and encrypt() uses the
 * key to encrypt each object's strings and streams. The crypto provider is fetched once and
 * reused, and each encrypt call initialises and finalises it, so calls do not depend on one
 * another.
 */
#include "PDFObjectEncryption.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QUtil.hh>

#include <cstring>

namespace {

// Hex strings keep binary values such as /O and /U intact without any escaping.
std::string Hex(const std::string& bytes) { return "<" + QUtil::hex_encode(bytes) + ">"; }

}  // namespace

PDFObjectEncryption::PDFObjectEncryption(const PDFProtection& protection, const std::string& id1)
    : m_aes256(protection.aes256), m_p(protection.permissionBits()), m_crypto(QPDFCryptoProvider::getImpl()) {
    if (m_aes256) {
        // Revision 6 takes a 32-byte key and produces the file key alongside /O, /U, /OE, /UE and
        // /Perms in one call.
        QPDF::compute_encryption_parameters_V5(protection.user.c_str(), protection.owner.c_str(), 5, 6, 32, m_p, true,
                                               id1, m_key, m_o, m_u, m_oe, m_ue, m_perms);
    } else {
        // Revision 4 computes /O and /U first, then derives the file key from the user password
        // and those values; the empty arguments are the revision 6 fields it does not use.
        QPDF::compute_encryption_O_U(protection.user.c_str(), protection.owner.c_str(), 4, 4, 16, m_p, true, id1, m_o,
                                     m_u);
        const QPDF::EncryptionData data(4, 4, 16, m_p, m_o, m_u, "", "", "", id1, true);
        m_key = QPDF::compute_encryption_key(protection.user, data);
    }
}

PDFObjectEncryption::~PDFObjectEncryption() = default;

std::string PDFObjectEncryption::dictionary() const {
    std::string d = "<< /Filter /Standard";
    if (m_aes256) {
        d += " /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>";
        d += " /O " + Hex(m_o) + " /U " + Hex(m_u) + " /OE " + Hex(m_oe) + " /UE " + Hex(m_ue) + " /Perms " +
             Hex(m_perms);
    } else {
        d += " /V 4 /R 4 /Length 128 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >>";
        d += " /O " + Hex(m_o) + " /U " + Hex(m_u);
    }
    d += " /StmF /StdCF /StrF /StdCF /P " + std::to_string(m_p) + " >>";
    return d;
}

std::string PDFObjectEncryption::encrypt(const std::string& data, int objectNumber) {
    // For example, object 12 under AES-128 gets a key mixed from the file key, 12 and generation
    // 0, while AES-256 encrypts every object with the file key.
    const std::string key = m_aes256 ? m_key : QPDF::compute_data_key(m_key, objectNumber, 0, true, 4, 4);
    constexpr size_t kBlock = 16;
    unsigned char iv[kBlock];
    QUtil::initializeWithRandomBytes(iv, kBlock);
    std::string out(reinterpret_cast<const char*>(iv), kBlock);
    // Padding is always 1 to 16 bytes: 20 bytes of data get 12 bytes of value 12, and 32 bytes get
    // a whole extra block of 16s, so a reader can always strip it.
    const size_t padding = kBlock - data.size() % kBlock;
    // For 20 bytes of data this is 16 + 20 + 12 = 48 bytes: the IV, then the ciphertext.
    out.resize(kBlock + data.size() + padding);
    // The provider chains the blocks (CBC) from the IV, which it may update in place: iv and key stay alive
    // until it is finalised.
    m_crypto->rijndael_init(true, reinterpret_cast<const unsigned char*>(key.data()), key.size(), true, iv);
    unsigned char block[kBlock];
    for (size_t offset = 0; offset < data.size() + padding; offset += kBlock) {
        // Whole blocks are copied straight in; only the final block mixes the remaining data with
        // padding bytes.
        if (offset + kBlock <= data.size()) {
            std::memcpy(block, data.data() + offset, kBlock);
        } else {
            for (size_t i = 0; i < kBlock; ++i) {
                const size_t at = offset + i;
                block[i] = at < data.size() ? static_cast<unsigned char>(data[at]) : static_cast<unsigned char>(padding);
            }
        }
        m_crypto->rijndael_process(block, reinterpret_cast<unsigned char*>(&out[kBlock + offset]));
    }
    m_crypto->rijndael_finalize();
    return out;
}
