#pragma once
// Certificates for HTTPS tests on 127.0.0.1, made in the test with OpenSSL:
// a certificate authority of the test's own, server certificates it signs,
// and self-signed ones that no authority vouches for. Keys are fresh P-256
// keys; nothing is read from or left on disk but what the test writes.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace sprelo::testing {

// A certificate and its private key, as PEM text.
struct TlsIdentity {
  std::string certificate_pem;
  std::string key_pem;
};

namespace tls_detail {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

inline Key new_key() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  EXPECT_NE(key, nullptr) << "no test key";
  return key;
}

inline void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  ASSERT_NE(extension, nullptr) << value;
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by the issuer, or by `key` itself when
// there is no issuer. An authority may sign certificates; any other serves
// the hosts of `alt_names` ("IP:127.0.0.1", "DNS:localhost").
inline Certificate make_certificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool authority,
                                    std::string_view alt_names) {
  Certificate certificate(X509_new(), X509_free);
  X509* cert = certificate.get();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}() & 0x7fffffff));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  const std::string common_name = authority ? "Sprelo test authority" : "Sprelo test server";
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : X509_get_subject_name(cert));
  X509* signer = issuer != nullptr ? issuer : cert;
  add_extension(cert, signer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
  if (authority) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "CA:FALSE");
    add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert, signer, NID_subject_alt_name, std::string(alt_names));
  }
  EXPECT_GT(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()), 0) << "the test certificate was not signed";
  return certificate;
}

template <typename Write>
std::string pem(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  EXPECT_EQ(write(bio.get()), 1) << "no PEM text";
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

inline TlsIdentity identity_of(X509* certificate, EVP_PKEY* key) {
  return {pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); }),
          pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); })};
}

}  // namespace tls_detail

// A certificate authority made for one test.
class TestAuthority {
 public:
  TestAuthority()
      : key_(tls_detail::new_key()),
        certificate_(tls_detail::make_certificate(key_.get(), nullptr, nullptr, /*authority=*/true, "")) {}

  // The authority's own certificate, for the client to trust.
  std::string certificate_pem() const { return tls_detail::identity_of(certificate_.get(), key_.get()).certificate_pem; }

  // A server certificate for the hosts of `alt_names`, signed by this authority.
  TlsIdentity issue(std::string_view alt_names) const {
    const auto key = tls_detail::new_key();
    const auto certificate =
        tls_detail::make_certificate(key.get(), certificate_.get(), key_.get(), /*authority=*/false, alt_names);
    return tls_detail::identity_of(certificate.get(), key.get());
  }

 private:
  tls_detail::Key key_;
  tls_detail::Certificate certificate_;
};

// A server certificate for the hosts of `alt_names` that signs itself.
inline TlsIdentity self_signed(std::string_view alt_names) {
  const auto key = tls_detail::new_key();
  const auto certificate = tls_detail::make_certificate(key.get(), nullptr, nullptr, /*authority=*/false, alt_names);
  return tls_detail::identity_of(certificate.get(), key.get());
}

}  // namespace sprelo::testing
