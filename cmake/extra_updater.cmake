# Build constant of the self-updater: the public key that signs the published executables and
# its name in failure texts. A release build sets its own; only the public half belongs here.
set(QRV_PROGRAM_KEY "MCowBQYDK2VwAyEARwcEgVG7lhTzqunOn2aHaMBfAGTfM1K3s6fx6w+KNtE=" CACHE STRING "Program publisher key")
set(QRV_PROGRAM_KEY_NAME "Quorvalen Release Signing" CACHE STRING "Program publisher key name")
set(QRV_UPDATE_DOWNLOAD_PAGE "https://quorvalen.example/download" CACHE STRING "The download page opened when an automatic update fails")

target_compile_definitions(qrv_updater PRIVATE
  QRV_PROGRAM_KEY="${QRV_PROGRAM_KEY}"
  QRV_PROGRAM_KEY_NAME="${QRV_PROGRAM_KEY_NAME}")
target_compile_definitions(qrv_app PRIVATE QRV_UPDATE_DOWNLOAD_PAGE="${QRV_UPDATE_DOWNLOAD_PAGE}")
