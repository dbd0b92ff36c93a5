# Quorvalen messages: English.
# Every catalogue holds the same ids in the same order with the same variables.
# Texts with %n%, %plate% or %vehicle% are completed by the program after the lookup.

# Settings

settings = Settings
settings-tab-general = General
settings-tab-appearance = Appearance
settings-tab-recording = Recording
settings-tab-data = My data
advanced-section = Advanced
software-renderer = Video compatibility mode
software-renderer-note = Draws the interface without the graphics card. Use it only if the screen flickers or stays black. Takes effect the next time Quorvalen starts.
overlay-capturable = REC indicator capturable
overlay-capturable-note = Takes effect from the next recording.
language = Language
select-your-language = Select your language
user-name = User name
company-logo = Company logo
image-files = Image files
company-logo-too-large = Picture not loaded: a logo can have at most { $mb } MB and { $megapixels } megapixels.
invalid-image-file = The selected file is not a valid image.
background-transparency-level = Background transparency
kpa-local-pressure = Local atmospheric pressure (kPa)
atmospheric-pressure = Atmospheric pressure
relative-pressure = Relative pressure
pressure-unit = Pressure unit
transducer-type = Transducer type
update-gif = Move the engine drawing with the dragged marker
do-not-show-message-again = Don't show this message again

# Editing and toolbar

app-title = Quorvalen
lock-unlocked-tooltip = Lock the canvas against changes
lock-locked-tooltip = Canvas locked. Click to unlock it.
read-only-toolbar-hint = The canvas is locked. Unlock it to make changes.
undo = Undo (CTRL+Z)
redo = Redo (CTRL+Y)
clear = Clear (CTRL+DELETE)
remove-element = Remove an element (DELETE)
save-screen = Capture screen
about = About Quorvalen (F1)
about-storage-usage = Cloud storage used
about-version = Version { $version }
developers = Developers
tip-buttons = Use the buttons on the toolbar to add markers.
compositor-missing = No compositing manager is running, so the canvas cannot be see-through: the scope behind it stays hidden.
help = Help
info = Information
error = Error
close = Close
cancel = Cancel
loading = Loading...
save-and-close = Save and close
restore-defaults = Reset
toolbar-color = Color
toolbar-thickness = Thickness
toolbar-size = Size
toolbar-group-markers = Rulers and reluctor wheel
toolbar-group-draw = Text, arrow and circle
toolbar-group-animations = Animations
toolbar-group-edit = Undo / redo / remove element / clear all
toolbar-group-case = Diagnostic
toolbar-group-offset = Offset of the 360° marker
toolbar-offset-reset-hint = Click 360° to set the offset back to 0.

# Markers and drawing

insert-vertical-marker = Insert intermediate vertical marker
insert-default-vertical-markers = Insert main vertical markers (0°, 180°, 360°, 540°, 720°)
insert-horizontal-marker = Insert intermediate horizontal marker
insert-default-horizontal-markers = Insert main horizontal markers (0V and atmospheric pressure)
insert-arrow = Insert an arrow
insert-text = Insert text
insert-circle = Insert circle
insert-reluctor-wheel-markers = Insert reluctor wheel tooth counting markers
insert-primary-reluctor-wheel-marker = Insert primary reluctor wheel marker
insert-intermediate-reluctor-wheel-marker = Insert intermediate reluctor wheel marker
default-text = Text
text = Text
text-color = Text color
text-size = Text size
arrow-color = Arrow color
arrow-size = Arrow size
circles-color = Circle color
circle-width = Circle line width
drawing-circle = Drawing circle - width: { $width }, height: { $height }
primary-markers-color = Main markers color
secondary-markers-color = Intermediate markers color
primary-reluctor-wheel-markers-color = Primary reluctor wheel markers color
intermediate-reluctor-wheel-markers-color = Intermediate reluctor wheel markers color
click-to-fix-marker = Click on the desired location to place the marker.
click-to-remove-element = Click an element to remove it.
click-the-element-to-remove = Click the element to remove.
drag-and-drop-marker = Drag the marker to the desired point
drag-and-drop-arrow = Drag the arrow to the desired point
drag-and-drop-text = Drag the text to the desired point
edit-text = Type the desired text; click outside the box or press Escape to finish

# Engine template

number-of-cylinders = Number of Cylinders
sync-cylinder = Sync Cylinder
transducer-cylinder = Transducer Cylinder
firing-order = Firing Order
firing-order-incomplete = Please fill in all firing order fields
firing-order-invalid = Invalid value in firing order
firing-order-out-of-range = Values must be between 1 and the number of cylinders
firing-order-duplicate = Duplicate value in firing order
number-of-teeth = Number of teeth
number-of-missing-teeth = Number of missing teeth
stroke-cycle-intake = Int
stroke-cycle-compression = Cmp
stroke-cycle-power = Pow
stroke-cycle-exhaust = Exh
pressure-waveform-overlays = Pressure waveform overlays
legend-inside = Legend inside
transducer-debug-open = Transducer fine-tuning
transducer-debug-title = Transducer Fine-tuning
transducer-debug-current = Current transducer:
transducer-debug-default-zero = Default 0 kPa (mV):
transducer-debug-default-coef = Default coef (kPa per mV):
transducer-debug-enable-override = Enable override:
transducer-debug-override-zero = Override 0 kPa (mV):
transducer-debug-override-coef = Override coef (kPa per mV):
transducer-debug-reset = Reset to defaults

# Animations

gif-dialog-title = Engine animation
manual-control = Manual control
animation-speed = Speed (rpm)
engine-animation = Running engine animation
engine-animation-missing = No GIF loaded. Select engine configuration.
waves-animation = Timing Simulator
waves-help = Use the buttons above each camshaft pulley to set that camshaft one tooth back, correct or one tooth forward. The red wave is the cylinder pressure with correct timing; the green wave shows the timing you selected.

# Capture and recording

screenshot-permission-required = Quorvalen could not read the screen. Screen capture needs an X11 desktop session: on a Wayland desktop, choose an X11 (Xorg) session when you log in and try again.
screenshot-open-settings = Open settings
screenshot-failed = Couldn't capture the screen. Move the window fully onto the monitor and try again.
save-screen-failed = Couldn't save the screenshot: { $error }
save-screen-saved = Screenshot saved: { $path }
screenshot-window-position-unknown = Screenshot failed: window position unknown
record-start = Start screen recording
record-stop = Stop screen recording
recording-status = REC { $elapsed }
recording-preview-title = Recording preview
recording-fps = Recording FPS
recording-max-duration = Max recording duration
recording-quality = Recording quality
recording-quality-small = Standard (Recommended)
recording-quality-standard = High
recording-quality-high = Ultra
recording-hw-accel = Hardware encoder
recording-saved = Recording saved to { $path }
recording-failed = Recording failed: { $error }
video-save-failed = The video could not be saved: { $error }
recording-state-save-failed = The recording is open, but the work in progress could not be saved for a restart: { $error }
recording-window-offscreen = Move the Quorvalen window fully on-screen before starting a recording.
recording-finishing-save = Finishing saving the capture before recording…
recording-preparing = Preparing the recording…
recording-in-progress = Recording in progress
ffmpeg-not-found = The video components (FFmpeg) could not be loaded. Recording and video playback are not available.
encoder-not-found = Screen recording is not available: no H.264 video encoder was found on this computer.
close-sync-title = Still saving
close-sync-warning = Quorvalen is still saving your diagnostic. If you quit now, the latest changes may be lost.
close-sync-wait = Wait
close-sync-quit = Quit anyway

# Video and clips

trim-start-label = Start
trim-end-label = End
mark-cut-start = Mark cut start
mark-cut-end = Mark cut end
remove-cut = Remove cut
playback-speed = Playback speed
export-frame = Export frame
export-video = Export video
saving-video-progress = Saving video... { $percent }%
video-bg-close = Close
video-bg-save = Save video
video-clip-in = Mark segment start
video-clip-out = Mark segment end
video-send-clip = Send clip
video-send-clip-tip = Send only the marked segment to the diagnostic
video-already-added = This video is already in the diagnostic.
video-add-to-case = Add video to diagnostic
video-close-confirm-title = Close the video?
video-close-confirm-body = This video hasn't been added to the diagnostic. Discard it?
video-close-confirm-discard = Discard video
video-upload-modal-title = Upload this video to Nimbra?
video-upload-modal-size = This video is about { $size } MB.
video-upload-modal-hint = Tip: only need part of it? Bracket the segment with the [ ] buttons (or the I/O keys) on the video bar and send just that. It takes far less space.
video-upload-modal-send-whole = Upload whole video
video-upload-modal-mark = Mark a segment
video-upload-modal-mark-status = Mark the segment's start and end on the video bar, with the [ ] buttons or the I/O keys.
video-upload-modal-size-clip = This segment is about { $size } MB.
video-upload-modal-hint-clip = Tip: the marked segment is still large. Move the [ ] markers closer to the failure moment to take less space.
video-upload-modal-adjust = Adjust the segment
video-upload-modal-usage = You're using { $usage } in the cloud. Adding this video will take you to { $after }.
video-init-error =
    Quorvalen could not start its graphics. This usually means that no graphics driver with OpenGL 3.3 support is installed, or that the program runs in a remote or virtual session without graphics acceleration.

    To fix it, install the graphics driver for your card (Intel, AMD or NVIDIA) with your distribution's driver tool or package manager, make sure the Mesa OpenGL packages are installed, and restart the computer.

    If the problem continues, contact Quorvalen support through our website.

    Technical detail: { $reason }
clip-already-added = This segment is already in the diagnostic.
clip-tile-saved = Clip saved
clip-tile-hint = Open the clip

# Captures strip and backdrop

captures-strip-title = Captures
captures-delete-tooltip = Delete captures
captures-backdrop-active = Background on
captures-set-bg-hint = Click to use as backdrop (original markings)
capture-delete-tooltip = Delete
capture-loaded-for-edit = Capture loaded for editing.
capture-image-failed = Couldn't capture the image. The diagnostic was saved without it. Try saving again.
clips-strip-title = Videos
strip-collapse = Collapse panel
strip-expand = Expand captures
backdrop-status-notice = You're using an image as the screen background.
backdrop-status-close = Close image
backdrop-fit-window-tooltip = Resize the window to the image/video's exact size (100%)
backdrop-fit-window-exact = The window already matches the image/video's exact size (100%)
backdrop-offline-unavailable = Background available when you reconnect

# Cloud and media

storage-usage-of = { $used } of { $quota }
storage-usage-tooltip = Cloud storage: { $usage }
cloud-uploading = Uploading to Nimbra…
cloud-uploading-count = Uploading… { $count } file(s) still to send.
cloud-upload-done = Upload complete.
cloud-upload-failed = The upload failed. Try again later.
cloud-upload-quota = Your cloud storage is full. The file was not sent.
cloud-upload-queued-offline = You're offline. The file will be sent when the connection returns.
cloud-clip-loading = Loading the diagnostic video…
cloud-clip-loaded = Diagnostic video loaded.
cloud-clip-failed = Couldn't load the diagnostic video.
cloud-clip-cancelled = Video loading cancelled.
cloud-clip-no-duration = This video's length is unknown, so it cannot be played.
cloud-clip-unavailable-offline = Video available when you reconnect.
cloud-capture-deleted = Capture deleted.
cloud-capture-delete-failed = Couldn't delete the capture.
cloud-offline-pending-tooltip = Offline: { $count } change(s) will sync when a connection returns.
cloud-edits-rejected-tooltip = { $count } edit(s) refused by the cloud were kept on this computer.
cloud-syncing-pending-tooltip = Syncing: { $count } change(s) still to send.
cloud-no-account = No cloud account is set up: diagnostics stay on this computer and nothing is sent to the cloud.
cloud-no-account-pending-tooltip = { $count } change(s) wait on this computer until a cloud account is set up.
media-cache-video-cap = Video cache limit
media-cache-usage = In use: { $video } GB of video and { $images } MB of images
media-cache-free-space = Free up space
media-cache-free-space-local-only = Not available when storage is set to "Only this computer": the files here are the only copy.
media-cache-freed = { $mb } MB freed. Videos and backgrounds are downloaded again when you open them.
media-cache-kept-pending = { $mb } MB not freed, waiting to upload.
media-offline-unavailable = Available when you reconnect
media-upload-pending = Sending…

# Cases: save, open, browse

case-load-video = Open video
case-current-tooltip = Current diagnostic
case-view-diagnostics = Vehicle diagnostics
case-new = New diagnostic
case-new-tooltip = Start a new draft diagnostic
case-new-done = New diagnostic. The next save will ask for the diagnostic data.
case-open = Open diagnostic
case-needs-case-hint = Open or save a diagnostic first
case-chip-saved = saved
case-chip-unsaved = unsaved
case-title-draft = unsaved draft
case-included-at = Added on
case-updated-at = Updated on
save-case-tooltip = Save diagnostic
save-case-title = Save diagnostic
save-case-edit-title = Edit diagnostic
save-case-plate = Plate
save-case-plate-locked = The plate identifies the vehicle and cannot be changed here.
save-case-vehicle-readonly = To change the vehicle data, use the ✎ in the vehicle list.
save-case-make = Make
save-case-model = Model
save-case-owner = Owner
save-case-km = Mileage
save-case-odometer = Odometer
save-case-problem = Problem
save-case-problem-new = New problem
save-case-symptom = Reported problem
save-case-conclusion = Notes
save-case-save = Save
save-case-plate-required = Enter the vehicle plate to save the diagnostic.
save-case-plate-invalid = The plate must have exactly 7 characters (letters and numbers).
save-case-symptom-required = Describe the complaint to open a new problem.
save-case-vector-only = The markings and details are saved; the screenshot image syncs later.
save-case-queued = Diagnostic saved. It will sync to Nimbra.
save-case-failed = Couldn't save the diagnostic.
save-case-update-tooltip = Save a new capture to the current diagnostic
save-case-updated = Diagnostic updated. It will sync to Nimbra.
save-case-scanner = Scanner codes
save-case-save-first-capture = Save the first capture
save-case-reopen-warning = This problem is resolved. Saving will reopen it.
save-case-saved-local = Diagnostic saved on this computer.
save-case-updated-local = Diagnostic updated on this computer.
save-case-saving = Saving the diagnostic…
save-case-save-error = Couldn't save the diagnostic completely: { $error }
distance-unit-toggle-hint = Click to switch km/mi
open-case-title = Open diagnostic
open-case-plate-hint = Search (plate, make, model, owner)
open-case-no-plate-match = No vehicle found.
open-case-search = Search
open-case-new-for-plate = New diagnostic for this plate
open-case-searching = Searching…
open-case-empty = No diagnostics found.
open-case-error = Could not load your diagnostics.
case-store-in-memory = Your cases could not be opened on this computer ({ $error }). Changes made now will be lost when the program closes.
open-case-offline = Could not reach the server. Check your internet connection.
open-case-offline-uncached = You're offline. Reconnect to open this diagnostic (it isn't saved on this computer yet).
open-case-rate-limited = Too many requests. Retrying in a moment…
open-case-loaded = Diagnostic loaded.
open-case-loading = Loading diagnostic…
open-case-load-failed = Could not open the diagnostic.
open-target-title = Open diagnostic
open-target-question = Where do you want to open this diagnostic?
open-target-new-window = New window
open-target-this-window = This window
open-crumb-vehicles = Vehicles
open-vehicle-problems = %n% problem(s)
open-vehicle-delete-action = Delete this vehicle
open-vehicle-delete-confirm = Delete %plate% and its %n% diagnostic(s)? This can't be undone.
open-vehicle-delete-row-confirm = Delete %plate% and its entire history? This can't be undone.
open-vehicle-delete = Delete vehicle
open-vehicle-deleted = Vehicle deleted.
open-vehicle-deleted-named = Vehicle %vehicle% was deleted.
open-vehicle-delete-failed = Couldn't delete the vehicle.
open-problem-include-resolved = Include resolved
open-problem-include-resolved-tooltip = Also show problems already marked as resolved.
open-problem-none-open = No open problems for this vehicle.
open-problem-count = %n% diagnostic(s)
open-problem-continue = Continue this problem
open-problem-continue-short = New diagnostic
open-problem-edit-label = Edit complaint
open-problem-edit-save = Save
open-problem-edit-hint = Problem complaint
open-problem-resolve = Mark as resolved
open-problem-resolve-short = Resolve
open-problem-reopen = Reopen
open-problem-new = New problem
open-problem-new-tooltip = Start a diagnostic for a new problem of this vehicle.
open-problem-prefix = Problem:
open-problem-resolve-notes = Notes (optional)
open-problem-resolve-save = Save resolution
open-problem-resolution = Resolution:
open-problem-untitled = (no label)
open-problem-no-diags = No diagnostics yet.
open-diag-untitled = Diagnostic
open-diag-no-conclusion = No conclusion recorded
open-diag-expand = show more
open-diag-collapse = show less
open-diag-scanner = Scanner:
open-diag-delete-confirm = Delete this diagnostic?
open-diag-delete = Delete
open-diag-deleted = Diagnostic deleted.
open-diag-delete-failed = Couldn't delete the diagnostic.
garage-sort-label = Sort vehicles by
garage-sort-updated = Last updated
garage-sort-created = Date added
garage-sort-plate = Plate
garage-dir-label = Order
garage-dir-asc = Ascending
garage-dir-desc = Descending
problem-sort-label = Sort problems by
problem-sort-created = Date added
problem-sort-updated = Last updated
problem-status-open = ● Open
problem-status-resolved = ✓ Resolved
rel-date-today = today
rel-date-yesterday = yesterday
rel-date-days = %n% days ago
rel-time-at = at
edit-vehicle-title = Change vehicle data
edit-vehicle-note = The plate identifies the vehicle; every change is recorded.
edit-vehicle-plate-taken = Another vehicle already uses this plate.
edit-vehicle-saved = Vehicle data changed.
case-edit-failed = Couldn't save the change: { $error }
case-edit-not-queued = The change was saved on this computer but could not be queued for the cloud: { $error }

# Storage mode

case-storage-label = Diagnostic storage
case-storage-cloud = This computer + cloud
case-storage-local = Only this computer
case-storage-local-note = Your diagnostics exist only on this computer, with no copy anywhere else. Export your data now and then to keep a backup.
local-mode-remote-case-body = This diagnostic is saved in the cloud. With storage set to "Only this computer" it cannot be changed. Switch to "This computer + cloud" in Settings to edit it.
local-mode-remote-problem-body = This problem is saved in the cloud. With storage set to "Only this computer" its complaint and its status cannot be changed. Switch to "This computer + cloud" in Settings to change them.
local-mode-remote-vehicle-body = This vehicle is saved in the cloud. With storage set to "Only this computer" its data cannot be changed. Switch to "This computer + cloud" in Settings to change them.
local-mode-resolution-not-saved = The resolution was not saved: this problem is in the cloud, and storage is now set to "Only this computer". Your notes are kept here; switch to "This computer + cloud" in Settings to save them.
local-mode-status-not-saved = The problem's status was not changed: this problem is in the cloud, and storage is now set to "Only this computer".
local-mode-label-not-saved = The complaint was not saved: this problem is in the cloud, and storage is now set to "Only this computer". What you typed is kept here; switch to "This computer + cloud" in Settings to save it.
local-mode-vehicle-not-saved = The vehicle data were not saved: this vehicle is in the cloud, and storage is now set to "Only this computer". What you typed is kept here; switch to "This computer + cloud" in Settings to save it.
local-mode-diagnostic-not-saved = The changes to the diagnostic were not saved: this diagnostic is in the cloud, and storage is now set to "Only this computer". What you typed is kept here; switch to "This computer + cloud" in Settings to save it.
storage-choice-title = Where should your diagnostics be stored?
storage-choice-cloud-desc = Safe copy in the cloud: access from the portal, recover if the PC fails, use on other machines.
storage-choice-local-desc = Nothing leaves this machine, and nothing comes back. No portal, no other machines, no copy on our side: changing computers, reinstalling the operating system or losing the Quorvalen data folder takes the history with it. Exporting your data now and then, from Settings, is the only protection.
storage-choice-footer = You can change this later in Settings.
storage-choice-recommended = Recommended
storage-to-local-title = Store only on this computer?
storage-to-local-body = New diagnostics will no longer be sent to the cloud. What about the ones already there?
storage-to-local-warn = ⚠ Whatever stays only on this computer has no copy anywhere, not even ours: changing computers, reinstalling the operating system or losing the Quorvalen data folder erases that history for good. Export your data now and then under Settings → My data.
storage-keep-in-cloud = Keep in the cloud
storage-wipe-cloud = Delete from the cloud
storage-wipe-note = Before deleting, every diagnostic and its media will be downloaded to this computer, and from then on they exist only here.
storage-now-local = New diagnostics will stay only on this computer.
storage-wipe-started = Deleting your diagnostics from the cloud. They remain on this computer.
storage-wipe-done = { $cases } diagnostic(s) deleted from the cloud. They remain on this computer.
storage-wipe-none = There were no diagnostics in the cloud to delete.
storage-wipe-later = Some deletions will finish on the next connection.
storage-wipe-kept = { $count } diagnostic(s) could not be prepared and remain in the cloud. Switch the storage mode again to retry.
storage-wipe-error = The cloud deletion may not have finished. Switch the storage mode again to retry.
storage-choice-not-applied = Your storage choice was not applied: { $error }. Choose again to retry.
storage-wipe-offline = Connect to the internet to delete from the cloud. Your diagnostics are downloaded to this computer first.
storage-to-cloud-title = Sync with the cloud again?
storage-to-cloud-body = New diagnostics will be saved to the cloud. Also upload the ones stored only on this computer?
storage-send-all = Upload everything
storage-only-new = Only new ones
storage-now-cloud = New diagnostics will sync to the cloud.
storage-promote-started = Uploading your local history to the cloud…
storage-promote-done = { $cases } diagnostic(s) and { $media } media file(s) queued for the cloud. The upload continues in the background.
storage-promote-none = Nothing to send: your history is already in the cloud.
storage-promote-failed = { $count } diagnostic(s) could not be queued and remain only on this computer. Switch the storage mode again to retry.
storage-promote-unverified = { $count } diagnostic(s) could not be checked against the server and were not sent. Check your connection and switch the storage mode again.
storage-promote-blocked = Cloud deletions from an earlier mode switch are still waiting to sync. Nothing was sent. Connect to the internet, wait a moment, then switch the storage mode again.
storage-promote-error = Uploading your local history could not be completed. Switch the storage mode again to retry.
storage-hydrate-title = Delete from the cloud
storage-hydrate-body = Downloading your diagnostics to this computer… { $done } of { $total }
storage-hydrate-canceling = Canceling…
storage-hydrate-canceled = Canceled. Nothing was deleted from the cloud.
storage-hydrate-failed = Could not download everything. Nothing was deleted from the cloud. Check your connection and try again.
storage-hydrate-flushing = Syncing pending changes…
storage-hydrate-pending = Some changes are still waiting to sync. Connect to the internet and try again. Nothing was deleted from the cloud.

# Backup and data key

backup-label = Backup
backup-export-button = Export my data…
backup-import-button = Import my data…
backup-note = The package holds every diagnostic with its photos and videos. Keep it in a safe place: it brings your history back if this computer fails.
backup-file-filter = Quorvalen package (.zip)
backup-export-title = Export my data
backup-export-warning = The export contains the photos, the videos and the plates in an open format. Anyone who can reach the folder can open them.
backup-export-destination-note = Prefer a folder that stays on this computer, or a USB drive. A synced folder (Dropbox, Google Drive, Nextcloud) sends the package to the cloud in the clear.
backup-export-confirm = Choose where to save
backup-exporting-title = Exporting your data
backup-importing-title = Importing your data
backup-progress = { $done } of { $total }
backup-canceling = Canceling…
backup-canceled = Canceled.
backup-export-done = Done: { $cases } diagnostic(s) and { $media } media file(s) exported.
backup-export-media-missing = { $count } photo(s)/video(s) were not on this computer and were left out. Open those diagnostics with the cloud on and export again.
backup-export-cases-unreadable = { $count } diagnostic(s) could not be read on this computer and were left out of the package.
backup-import-title = Import my data
backup-import-existing = This computer already has diagnostics. Merge the package with what is here, or replace the current data with the package?
backup-import-merge = Merge
backup-import-replace = Replace current data
backup-replace-title = Replace the current data?
backup-replace-body = The diagnostics and media on this computer will be deleted before the import. Anything saved only here cannot be recovered.
backup-replace-cloud-note = The cloud copy is not touched, only this computer's data.
backup-replace-confirm = Yes, replace
backup-import-done = Done: { $cases } diagnostic(s) and { $media } media file(s) imported.
backup-import-skipped = { $count } diagnostic(s) were already here and were left as they are.
backup-import-media-failed = { $count } media file(s) could not be written. Check the free disk space.
backup-not-a-package = This file is not a Quorvalen package. Choose the .zip created by "Export my data".
backup-too-new = This package was created by a newer version of Quorvalen. Update the app and try again.
backup-failed = The operation could not be completed. Check the free disk space and the folder permissions.
backup-import-cases-failed = { $count } diagnostic(s) could not be written. Check the free disk space.
backup-import-ids-refused = { $count } diagnostic(s) have an identifier this app cannot keep or sync (empty, with control characters or too long) and were left out.
backup-canceled-after-wipe = The import stopped after the current data had already been deleted. Import the same package again to finish.
backup-replace-pending-sync = Some changes are still waiting to sync to the cloud. Connect to the internet and let the sync finish before replacing the data, otherwise they would come back after the import. Nothing was deleted.
backup-import-queued-upload = { $count } restored diagnostic(s) will be sent to the cloud, because this computer is in "This computer + cloud" mode, unless the cloud already holds them as restored or in a newer version.
cases-key-reset-title = The data stored on this computer could not be opened
cases-key-reset-body-local = Quorvalen could not open the diagnostics stored on this computer. This happens when the operating system is reinstalled or its keyring is reset, when the program's data folder is restored under another account, or when those files are damaged.
    Storage was set to "Only this computer", so there was no other copy: that history has been removed and cannot be recovered, not even by us.
    From now on, use "Export my data" in Settings every once in a while. The .zip package opens on any computer, and it's what lets you bring the history back if this ever happens again.
cases-key-reset-body-cloud = Quorvalen could not open the diagnostics stored on this computer. This happens when the operating system is reinstalled or its keyring is reset, when the program's data folder is restored under another account, or when those files are damaged.
    Your diagnostics in the cloud are safe and come back on their own as you open each one. Only what hadn't been uploaded yet was lost.
cases-key-reset-ok = Got it

# Updates and announcements

update-available-title = New version available ({ $version })
update-now = Update now
update-later = Later
update-details-link = What's new
update-mandatory-body = This update is required to keep using Quorvalen.
update-notes-since = Changes since your version
update-downloading = Downloading
update-installing = Installing the update…
update-checking = Checking for updates…
update-check-now = Check for updates
update-up-to-date = You have the latest version.
# The [bracketed] part is shown as the link to the download page: keep exactly one [ ] pair.
update-failed-body = The automatic update failed. [Click here] to download the new version of Quorvalen from the website, or try again later.
update-reconnecting = Reconnecting… (attempt { $attempt } of { $total })
announcement-cta-default = Learn more
announcement-close = Close
