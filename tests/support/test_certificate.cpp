/*
 * Builds a key and a self-signed certificate with OpenSSL, writes both as PEM into memory and
 * reads them back as Qt objects. A failed key, extension, signature or PEM step gives an empty
 * result instead. Owning pointers release the OpenSSL objects on every return.
 */
#include "test_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// The free function is part of the type, so the deleter holds no state and needs no constructor
// argument.
template <typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer; the copy made here outlives it.
    return QByteArray(data, int(length));
}

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // OpenSSL adds a copy, at the end for -1, so the local extension is still freed here.
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

} // namespace

TestCertificate TestCertificate::generate()
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> certificate(X509_new());
    if (!key || !certificate)
        return TestCertificate();
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting an hour back allows for a clock slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    // Signing comes last because the signature covers the fields and extensions set before it.
    if (!addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1")
        || !addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE")
        || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        return TestCertificate();

    Owned<BIO, BIO_free_all> certificatePem(BIO_new(BIO_s_mem()));
    Owned<BIO, BIO_free_all> keyPem(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(certificatePem.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return TestCertificate();
    return {QSslCertificate(bioText(certificatePem.get()), QSsl::Pem),
            QSslKey(bioText(keyPem.get()), QSsl::Ec, QSsl::Pem)};
}
