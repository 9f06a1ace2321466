// The owner field of profile files: Base64 of the owner text enciphered with RC4,
// keyed with the SHA-1 digest of a pass phrase; the pass phrase of the DataColor
// conversion file; the RC4 cipher both use.

#include "colour/CMProfile.h"

#include "platform/Cp1252.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <mutex>

namespace colour {

namespace {

// One mutex guards both the owner pass phrase and the conversion-file pass phrase.
std::mutex gPassPhraseMutex;
// The function-local static is built on first call, which C++ makes thread-safe; every later read
// and write goes through the mutex.
std::string& PassPhraseStore()
{
    // The value the profile files of the system were made with.
    static std::string phrase = "trelvanq";
    return phrase;
}

// The stores go through a volatile pointer, so they count as observable and are kept even though
// the buffer is about to be released.
void Wipe(void* p, size_t n)
{
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

// The key is the 20-byte SHA-1 of the pass phrase's ANSI bytes, not its UTF-8 bytes, so a phrase
// change affects every later call.
QByteArray OwnerKey()
{
    const std::string phrase = platform::Utf8ToAnsi(ProfileOwnerPassPhrase());
    return QCryptographicHash::hash(QByteArray(phrase.data(), qsizetype(phrase.size())),
                                    QCryptographicHash::Sha1);
}

} // namespace

std::string ProfileOwnerPassPhrase()
{
    std::lock_guard<std::mutex> lock(gPassPhraseMutex);
    // Returns a copy, so the caller's string stays valid after the lock is released.
    return PassPhraseStore();
}

void SetProfileOwnerPassPhrase(const std::string& PassPhrase)
{
    std::lock_guard<std::mutex> lock(gPassPhraseMutex);
    PassPhraseStore() = PassPhrase;
}

namespace {
constexpr const char* DefaultConversionPassPhrase = "KTW8590";
std::string& ConversionPassPhraseStore()
{
    static std::string phrase = DefaultConversionPassPhrase;
    return phrase;
}
} // namespace

std::string ConversionFilePassPhrase()
{
    std::lock_guard<std::mutex> lock(gPassPhraseMutex);
    return ConversionPassPhraseStore();
}

void SetConversionFilePassPhrase(const std::string& PassPhrase)
{
    std::lock_guard<std::mutex> lock(gPassPhraseMutex);
    ConversionPassPhraseStore() = PassPhrase;
}

void ResetConversionFilePassPhrase() { SetConversionFilePassPhrase(DefaultConversionPassPhrase); }

// RC4 XORs the data with a keystream, so the same call enciphers and deciphers in place. With
// KeyLength 0 the key schedule is skipped and the keystream comes from the identity permutation.
void RC4Crypt(const uint8_t* Key, size_t KeyLength, uint8_t* Data, size_t Length)
{
    uint8_t S[256];
    for (int i = 0; i < 256; ++i)
        S[i] = uint8_t(i);
    if (KeyLength > 0) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            // Key bytes repeat cyclically: with the 20-byte digest, i = 20 uses Key[0].
            j = uint8_t(j + S[i] + Key[size_t(i) % KeyLength]);
            std::swap(S[i], S[j]);
        }
    }
    uint8_t i = 0, j = 0;
    for (size_t n = 0; n < Length; ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + S[i]);
        std::swap(S[i], S[j]);
        Data[n] ^= S[uint8_t(S[i] + S[j])];
    }
    Wipe(S, sizeof S);
    Wipe(&i, 1);
    Wipe(&j, 1);
}

void ProfileOwnerCipher(std::string& Owner)
{
    QByteArray bytes = QByteArray::fromBase64(QByteArray(Owner.data(), qsizetype(Owner.size())));
    QByteArray key = OwnerKey();
    RC4Crypt(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()),
             reinterpret_cast<uint8_t*>(bytes.data()), size_t(bytes.size()));
    // The digest is cleared as soon as the cipher has run.
    Wipe(key.data(), size_t(key.size()));
    Owner = platform::AnsiToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
    Wipe(bytes.data(), size_t(bytes.size()));
}

// Reverse of ProfileOwnerCipher: UTF-8 to ANSI, encipher, then Base64.
std::string ProfileOwnerEncipher(const std::string& Owner)
{
    const std::string ansi = platform::Utf8ToAnsi(Owner);
    QByteArray bytes(ansi.data(), qsizetype(ansi.size()));
    QByteArray key = OwnerKey();
    RC4Crypt(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()),
             reinterpret_cast<uint8_t*>(bytes.data()), size_t(bytes.size()));
    Wipe(key.data(), size_t(key.size()));
    const QByteArray b64 = bytes.toBase64();
    return std::string(b64.constData(), size_t(b64.size()));
}

} // namespace colour
