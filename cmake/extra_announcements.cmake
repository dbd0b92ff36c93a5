# Build constants of the signed documents: the download host and the publishers' public keys.
# The keys are the Base64 bodies of Ed25519 SubjectPublicKeyInfo blocks; a release build sets
# its own. Only public halves belong here.
set(QRV_DOWNLOAD_BASE "" CACHE STRING "Base URL of the download host (manifest and announcements feed); empty: none")
set(QRV_FEED_KEY_A "MCowBQYDK2VwAyEAHT0NMY9sjoyQE2PtIfl/BZbzPbb2tnSsFg/uVeN59VU=" CACHE STRING "Announcements feed key A")
set(QRV_FEED_KEY_B "MCowBQYDK2VwAyEASfH51B/sCeCydWyux/IQy+YUL2uHD8tYLQrC0+D3Ib8=" CACHE STRING "Announcements feed key B")
set(QRV_MANIFEST_KEY_A "MCowBQYDK2VwAyEAI6ZzLCq/6Ie2G2roBgtdj0sGilU/4Bo3nzdaV8pmvEs=" CACHE STRING "Update manifest key A")
set(QRV_MANIFEST_KEY_B "MCowBQYDK2VwAyEA61euJ5eiqqSY/XE5jXjqD9BtSBHdvxt0sxAWJYx8Yww=" CACHE STRING "Update manifest key B")
set(QRV_MAKER_DOMAIN "quorvalen.example" CACHE STRING "The maker's domain: announcement links may open only its pages")
set(QRV_CLIENT_APP_ID "qrvl" CACHE STRING "This client's name in the announcements' app filter (four lower-case letters)")
if(NOT QRV_CLIENT_APP_ID MATCHES "^[a-z][a-z][a-z][a-z]$")
  message(FATAL_ERROR "QRV_CLIENT_APP_ID must be four lower-case ASCII letters")
endif()

target_compile_definitions(qrv_announcements PRIVATE
  QRV_DOWNLOAD_BASE="${QRV_DOWNLOAD_BASE}"
  QRV_FEED_KEY_A="${QRV_FEED_KEY_A}"
  QRV_FEED_KEY_B="${QRV_FEED_KEY_B}"
  QRV_MANIFEST_KEY_A="${QRV_MANIFEST_KEY_A}"
  QRV_MANIFEST_KEY_B="${QRV_MANIFEST_KEY_B}"
  QRV_CLIENT_APP_ID="${QRV_CLIENT_APP_ID}"
  QRV_MAKER_DOMAIN="${QRV_MAKER_DOMAIN}")
