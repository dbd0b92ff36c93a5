# Messaggi di Quorvalen: italiano.
# Tutti i cataloghi hanno gli stessi id, nello stesso ordine, con le stesse variabili.
# I testi con %n%, %plate% o %vehicle% vengono completati dal programma dopo la ricerca.

# Impostazioni

settings = Impostazioni
settings-tab-general = Generale
settings-tab-appearance = Aspetto
settings-tab-recording = Registrazione
settings-tab-data = I miei dati
advanced-section = Avanzate
software-renderer = Modalità compatibilità video
software-renderer-note = Disegna l'interfaccia senza usare la scheda video. Usala solo se lo schermo sfarfalla o resta nero. Ha effetto dal prossimo avvio di Quorvalen.
overlay-capturable = Indicatore REC catturabile
overlay-capturable-note = Ha effetto dalla prossima registrazione.
language = Lingua
select-your-language = Seleziona la tua lingua
user-name = Nome utente
company-logo = Logo dell'azienda
image-files = File immagine
company-logo-too-large = Immagine non caricata: un logo può avere al massimo { $mb } MB e { $megapixels } megapixel.
invalid-image-file = Il file scelto non è un'immagine valida.
background-transparency-level = Trasparenza dello sfondo
kpa-local-pressure = Pressione atmosferica locale (kPa)
atmospheric-pressure = Pressione atmosferica
relative-pressure = Pressione relativa
pressure-unit = Unità di pressione
transducer-type = Tipo di trasduttore
update-gif = Muovi il disegno del motore con il marcatore trascinato
do-not-show-message-again = Non mostrare più questo messaggio

# Modifica e barra degli strumenti

app-title = Quorvalen
lock-unlocked-tooltip = Blocca l'area di disegno contro le modifiche
lock-locked-tooltip = Area di disegno bloccata. Fai clic per sbloccarla.
read-only-toolbar-hint = L'area di disegno è bloccata. Sbloccala per fare modifiche.
undo = Annulla (CTRL+Z)
redo = Ripeti (CTRL+Y)
clear = Cancella (CTRL+DELETE)
remove-element = Rimuovi un elemento (DELETE)
save-screen = Cattura schermo
about = Informazioni su Quorvalen (F1)
about-storage-usage = Spazio cloud utilizzato
about-version = Versione { $version }
developers = Sviluppatori
tip-buttons = Usa i pulsanti della barra degli strumenti per aggiungere i marcatori.
compositor-missing = Nessun gestore di composizione è in esecuzione, quindi l'area di disegno non può essere trasparente: l'oscilloscopio dietro resta nascosto.
help = Aiuto
info = Informazioni
error = Errore
close = Chiudi
cancel = Annulla
loading = Caricamento...
save-and-close = Salva e chiudi
restore-defaults = Ripristina
toolbar-color = Colore
toolbar-thickness = Spessore
toolbar-size = Dimensione
toolbar-group-markers = Righelli e ruota fonica
toolbar-group-draw = Testo, freccia e cerchio
toolbar-group-animations = Animazioni
toolbar-group-edit = Annulla / ripeti / rimuovi elemento / cancella tutto
toolbar-group-case = Diagnosi
toolbar-group-offset = Spostamento del marcatore a 360°
toolbar-offset-reset-hint = Fai clic su 360° per riportare lo spostamento a 0.

# Marcatori e disegno

insert-vertical-marker = Inserisci marcatore verticale intermedio
insert-default-vertical-markers = Inserisci marcatori verticali principali (0°, 180°, 360°, 540°, 720°)
insert-horizontal-marker = Inserisci marcatore orizzontale intermedio
insert-default-horizontal-markers = Inserisci marcatori orizzontali principali (0V e pressione atmosferica)
insert-arrow = Inserisci una freccia
insert-text = Inserisci testo
insert-circle = Inserisci cerchio
insert-reluctor-wheel-markers = Inserisci i marcatori per contare i denti della ruota fonica
insert-primary-reluctor-wheel-marker = Inserisci marcatore principale della ruota fonica
insert-intermediate-reluctor-wheel-marker = Inserisci marcatore intermedio della ruota fonica
default-text = Testo
text = Testo
text-color = Colore del testo
text-size = Dimensione del testo
arrow-color = Colore della freccia
arrow-size = Dimensione della freccia
circles-color = Colore del cerchio
circle-width = Spessore del cerchio
drawing-circle = Disegno del cerchio - larghezza: { $width }, altezza: { $height }
primary-markers-color = Colore dei marcatori principali
secondary-markers-color = Colore dei marcatori intermedi
primary-reluctor-wheel-markers-color = Colore dei marcatori principali della ruota fonica
intermediate-reluctor-wheel-markers-color = Colore dei marcatori intermedi della ruota fonica
click-to-fix-marker = Fai clic nel punto desiderato per posizionare il marcatore.
click-to-remove-element = Fai clic su un elemento per rimuoverlo.
click-the-element-to-remove = Fai clic sull'elemento da rimuovere.
drag-and-drop-marker = Trascina il marcatore nel punto desiderato
drag-and-drop-arrow = Trascina la freccia nel punto desiderato
drag-and-drop-text = Trascina il testo nel punto desiderato
edit-text = Scrivi il testo desiderato; fai clic fuori dal riquadro o premi Esc per terminare

# Modello del motore

number-of-cylinders = Numero di cilindri
sync-cylinder = Cilindro di sincronismo
transducer-cylinder = Cilindro del trasduttore
firing-order = Ordine di accensione
firing-order-incomplete = Compila tutti i campi dell'ordine di accensione
firing-order-invalid = Valore non valido nell'ordine di accensione
firing-order-out-of-range = I valori devono essere compresi tra 1 e il numero di cilindri
firing-order-duplicate = Valore ripetuto nell'ordine di accensione
number-of-teeth = Numero di denti
number-of-missing-teeth = Numero di denti mancanti
stroke-cycle-intake = Asp
stroke-cycle-compression = Cmp
stroke-cycle-power = Esp
stroke-cycle-exhaust = Sca
pressure-waveform-overlays = Sovrapposizioni della curva di pressione
legend-inside = Legenda interna
transducer-debug-open = Regolazione fine del trasduttore
transducer-debug-title = Regolazione fine del trasduttore
transducer-debug-current = Trasduttore attuale:
transducer-debug-default-zero = 0 kPa predefinito (mV):
transducer-debug-default-coef = Coefficiente predefinito (kPa per mV):
transducer-debug-enable-override = Usa valori personalizzati:
transducer-debug-override-zero = 0 kPa personalizzato (mV):
transducer-debug-override-coef = Coefficiente personalizzato (kPa per mV):
transducer-debug-reset = Ripristina valori predefiniti

# Animazioni

gif-dialog-title = Animazione del motore
manual-control = Controllo manuale
animation-speed = Regime (giri/min)
engine-animation = Animazione del motore in moto
engine-animation-missing = Nessuna GIF caricata. Seleziona la configurazione del motore.
waves-animation = Simulatore di fasatura
waves-help = Usa i pulsanti sopra ogni puleggia dell'albero a camme per portare quell'albero indietro di un dente, in fase o avanti di un dente. L'onda rossa è la pressione del cilindro con la fasatura corretta; l'onda verde mostra la fasatura scelta.

# Cattura e registrazione

screenshot-permission-required = Quorvalen non è riuscito a leggere lo schermo. La cattura dello schermo richiede una sessione X11: su un desktop Wayland, scegli una sessione X11 (Xorg) all'accesso e riprova.
screenshot-open-settings = Apri impostazioni
screenshot-failed = Impossibile catturare lo schermo. Porta la finestra interamente dentro il monitor e riprova.
save-screen-failed = Impossibile salvare lo screenshot: { $error }
save-screen-saved = Screenshot salvato: { $path }
screenshot-window-position-unknown = Screenshot non riuscito: posizione della finestra sconosciuta
record-start = Avvia registrazione dello schermo
record-stop = Ferma registrazione dello schermo
recording-status = REC { $elapsed }
recording-preview-title = Anteprima della registrazione
recording-fps = FPS di registrazione
recording-max-duration = Durata massima della registrazione
recording-quality = Qualità della registrazione
recording-quality-small = Standard (consigliata)
recording-quality-standard = Alta
recording-quality-high = Massima
recording-hw-accel = Codificatore hardware
recording-saved = Registrazione salvata in { $path }
recording-failed = Registrazione non riuscita: { $error }
video-save-failed = Impossibile salvare il video: { $error }
recording-state-save-failed = La registrazione è aperta, ma il lavoro in corso non è stato salvato per un riavvio: { $error }
recording-window-offscreen = Porta la finestra di Quorvalen interamente sullo schermo prima di avviare una registrazione.
recording-finishing-save = Sto finendo di salvare la cattura prima di registrare…
recording-preparing = Preparazione della registrazione…
recording-in-progress = Registrazione in corso
ffmpeg-not-found = Impossibile caricare i componenti video (FFmpeg). La registrazione e la riproduzione dei video non sono disponibili.
encoder-not-found = La registrazione dello schermo non è disponibile: su questo computer non è stato trovato alcun codificatore video H.264.
close-sync-title = Salvataggio in corso
close-sync-warning = Quorvalen sta ancora salvando la tua diagnosi. Se esci ora, le ultime modifiche potrebbero andare perse.
close-sync-wait = Attendi
close-sync-quit = Esci comunque

# Video e segmenti

trim-start-label = Inizio
trim-end-label = Fine
mark-cut-start = Segna inizio taglio
mark-cut-end = Segna fine taglio
remove-cut = Rimuovi taglio
playback-speed = Velocità di riproduzione
export-frame = Esporta fotogramma
export-video = Esporta video
saving-video-progress = Salvataggio del video... { $percent }%
video-bg-close = Chiudi
video-bg-save = Salva video
video-clip-in = Segna inizio segmento
video-clip-out = Segna fine segmento
video-send-clip = Invia segmento
video-send-clip-tip = Invia solo il segmento marcato alla diagnosi
video-already-added = Questo video è già nella diagnosi.
video-add-to-case = Aggiungi video alla diagnosi
video-close-confirm-title = Chiudere il video?
video-close-confirm-body = Questo video non è stato aggiunto alla diagnosi. Vuoi scartarlo?
video-close-confirm-discard = Scarta video
video-upload-modal-title = Caricare questo video su Nimbra?
video-upload-modal-size = Questo video pesa circa { $size } MB.
video-upload-modal-hint = Suggerimento: ti serve solo una parte? Segna il segmento con i pulsanti [ ] (o i tasti I/O) nella barra del video e invia solo quello. Occupa molto meno spazio.
video-upload-modal-send-whole = Invia il video intero
video-upload-modal-mark = Segna un segmento
video-upload-modal-mark-status = Segna l'inizio e la fine del segmento nella barra del video, con i pulsanti [ ] o i tasti I/O.
video-upload-modal-size-clip = Questo segmento pesa circa { $size } MB.
video-upload-modal-hint-clip = Suggerimento: il segmento segnato è ancora grande. Avvicina i marcatori [ ] al momento del guasto per occupare meno spazio.
video-upload-modal-adjust = Regola il segmento
video-upload-modal-usage = Stai usando { $usage } nel cloud. Aggiungendo questo video arriverai a { $after }.
video-init-error =
    Quorvalen non è riuscito ad avviare la grafica. Di solito succede quando non è installato un driver video con supporto OpenGL 3.3, oppure quando il programma gira in una sessione remota o virtuale senza accelerazione grafica.

    Per risolvere, installa il driver della tua scheda video (Intel, AMD o NVIDIA) con lo strumento dei driver o il gestore dei pacchetti della tua distribuzione, verifica che i pacchetti OpenGL di Mesa siano installati e riavvia il computer.

    Se il problema continua, contatta l'assistenza di Quorvalen tramite il nostro sito web.

    Dettaglio tecnico: { $reason }
clip-already-added = Questo segmento è già nella diagnosi.
clip-tile-saved = Segmento salvato
clip-tile-hint = Apri il segmento

# Striscia delle catture e sfondo

captures-strip-title = Catture
captures-delete-tooltip = Elimina catture
captures-backdrop-active = Sfondo attivo
captures-set-bg-hint = Fai clic per usarla come sfondo (segni originali)
capture-delete-tooltip = Elimina
capture-loaded-for-edit = Cattura caricata per la modifica.
capture-image-failed = Impossibile catturare l'immagine. La diagnosi è stata salvata senza. Prova a salvare di nuovo.
clips-strip-title = Video
strip-collapse = Comprimi pannello
strip-expand = Espandi catture
backdrop-status-notice = Stai usando un'immagine come sfondo dello schermo.
backdrop-status-close = Chiudi immagine
backdrop-fit-window-tooltip = Adatta la finestra alla dimensione esatta dell'immagine/video (100%)
backdrop-fit-window-exact = La finestra ha già la dimensione esatta dell'immagine/video (100%)
backdrop-offline-unavailable = Sfondo disponibile quando ti ricolleghi

# Cloud e contenuti multimediali

storage-usage-of = { $used } di { $quota }
storage-usage-tooltip = Spazio cloud: { $usage }
cloud-uploading = Caricamento su Nimbra…
cloud-uploading-count = Caricamento… mancano { $count } file da inviare.
cloud-upload-done = Caricamento completato.
cloud-upload-failed = Caricamento non riuscito. Riprova più tardi.
cloud-upload-quota = Il tuo spazio cloud è pieno. Il file non è stato inviato.
cloud-upload-queued-offline = Sei offline. Il file verrà inviato quando torna la connessione.
cloud-clip-loading = Caricamento del video della diagnosi…
cloud-clip-loaded = Video della diagnosi caricato.
cloud-clip-failed = Impossibile caricare il video della diagnosi.
cloud-clip-cancelled = Caricamento del video annullato.
cloud-clip-no-duration = La durata di questo video è sconosciuta, quindi non può essere riprodotto.
cloud-clip-unavailable-offline = Video disponibile quando ti ricolleghi.
cloud-capture-deleted = Cattura eliminata.
cloud-capture-delete-failed = Impossibile eliminare la cattura.
cloud-offline-pending-tooltip = Offline: { $count } modifica/e verranno sincronizzate quando torna la connessione.
cloud-edits-rejected-tooltip = { $count } modifica/e rifiutata/e dal cloud sono state conservate su questo computer.
cloud-syncing-pending-tooltip = Sincronizzazione: { $count } modifica/e ancora da inviare.
cloud-no-account = Nessun account cloud è configurato: le diagnosi restano su questo computer e nulla viene inviato al cloud.
cloud-no-account-pending-tooltip = { $count } modifica/e attendono su questo computer finché non viene configurato un account cloud.
media-cache-video-cap = Limite della cache video
media-cache-usage = In uso: { $video } GB di video e { $images } MB di immagini
media-cache-free-space = Libera spazio
media-cache-free-space-local-only = Non disponibile con l'archiviazione su "Solo questo computer": i file qui sono l'unica copia.
media-cache-freed = { $mb } MB liberati. Video e sfondi vengono scaricati di nuovo quando li apri.
media-cache-kept-pending = { $mb } MB non liberati, in attesa di caricamento.
media-offline-unavailable = Disponibile quando ti ricolleghi
media-upload-pending = Invio in corso…

# Diagnosi: salvare, aprire, sfogliare

case-load-video = Apri video
case-current-tooltip = Diagnosi attuale
case-view-diagnostics = Diagnosi del veicolo
case-new = Nuova diagnosi
case-new-tooltip = Inizia una nuova bozza di diagnosi
case-new-done = Nuova diagnosi. Al prossimo salvataggio verranno chiesti i dati della diagnosi.
case-open = Apri diagnosi
case-needs-case-hint = Prima apri o salva una diagnosi
case-chip-saved = salvato
case-chip-unsaved = non salvato
case-title-draft = bozza non salvata
case-included-at = Aggiunto il
case-updated-at = Aggiornato il
save-case-tooltip = Salva diagnosi
save-case-title = Salva diagnosi
save-case-edit-title = Modifica diagnosi
save-case-plate = Targa
save-case-plate-locked = La targa identifica il veicolo e non può essere cambiata qui.
save-case-vehicle-readonly = Per cambiare i dati del veicolo, usa la ✎ nell'elenco dei veicoli.
save-case-make = Marca
save-case-model = Modello
save-case-owner = Proprietario
save-case-km = Chilometraggio
save-case-odometer = Contachilometri
save-case-problem = Problema
save-case-problem-new = Nuovo problema
save-case-symptom = Problema segnalato
save-case-conclusion = Note
save-case-save = Salva
save-case-plate-required = Inserisci la targa del veicolo per salvare la diagnosi.
save-case-plate-invalid = La targa deve avere esattamente 7 caratteri (lettere e numeri).
save-case-symptom-required = Descrivi il difetto lamentato per aprire un nuovo problema.
save-case-vector-only = I segni e i dati vengono salvati; l'immagine della cattura si sincronizza più tardi.
save-case-queued = Diagnosi salvata. Verrà sincronizzata con Nimbra.
save-case-failed = Impossibile salvare la diagnosi.
save-case-update-tooltip = Salva una nuova cattura nella diagnosi attuale
save-case-updated = Diagnosi aggiornata. Verrà sincronizzata con Nimbra.
save-case-scanner = Codici dello scanner
save-case-save-first-capture = Salva la prima cattura
save-case-reopen-warning = Questo problema è risolto. Salvando verrà riaperto.
save-case-saved-local = Diagnosi salvata su questo computer.
save-case-updated-local = Diagnosi aggiornata su questo computer.
save-case-saving = Salvataggio della diagnosi…
save-case-save-error = Impossibile salvare completamente la diagnosi: { $error }
distance-unit-toggle-hint = Fai clic per passare da km a mi e viceversa
open-case-title = Apri diagnosi
open-case-plate-hint = Cerca (targa, marca, modello, proprietario)
open-case-no-plate-match = Nessun veicolo trovato.
open-case-search = Cerca
open-case-new-for-plate = Nuova diagnosi per questa targa
open-case-searching = Ricerca in corso…
open-case-empty = Nessuna diagnosi trovata.
open-case-error = Impossibile caricare le tue diagnosi.
case-store-in-memory = Impossibile aprire i tuoi casi su questo computer ({ $error }). Le modifiche fatte ora andranno perse alla chiusura del programma.
open-case-offline = Impossibile raggiungere il server. Controlla la connessione a internet.
open-case-offline-uncached = Sei offline. Ricollegati per aprire questa diagnosi (non è ancora salvata su questo computer).
open-case-rate-limited = Troppe richieste. Nuovo tentativo tra un momento…
open-case-loaded = Diagnosi caricata.
open-case-loading = Caricamento della diagnosi…
open-case-load-failed = Impossibile aprire la diagnosi.
open-target-title = Apri diagnosi
open-target-question = Dove vuoi aprire questa diagnosi?
open-target-new-window = Nuova finestra
open-target-this-window = Questa finestra
open-crumb-vehicles = Veicoli
open-vehicle-problems = %n% problema/i
open-vehicle-delete-action = Elimina questo veicolo
open-vehicle-delete-confirm = Eliminare %plate% e le sue %n% diagnosi? L'operazione non si può annullare.
open-vehicle-delete-row-confirm = Eliminare %plate% e tutto il suo storico? L'operazione non si può annullare.
open-vehicle-delete = Elimina veicolo
open-vehicle-deleted = Veicolo eliminato.
open-vehicle-deleted-named = Il veicolo %vehicle% è stato eliminato.
open-vehicle-delete-failed = Impossibile eliminare il veicolo.
open-problem-include-resolved = Includi risolti
open-problem-include-resolved-tooltip = Mostra anche i problemi già segnati come risolti.
open-problem-none-open = Nessun problema aperto per questo veicolo.
open-problem-count = %n% diagnosi
open-problem-continue = Continua questo problema
open-problem-continue-short = Nuova diagnosi
open-problem-edit-label = Modifica difetto lamentato
open-problem-edit-save = Salva
open-problem-edit-hint = Difetto lamentato
open-problem-resolve = Segna come risolto
open-problem-resolve-short = Risolvi
open-problem-reopen = Riapri
open-problem-new = Nuovo problema
open-problem-new-tooltip = Inizia una diagnosi per un nuovo problema di questo veicolo.
open-problem-prefix = Problema:
open-problem-resolve-notes = Note (facoltative)
open-problem-resolve-save = Salva soluzione
open-problem-resolution = Soluzione:
open-problem-untitled = (senza descrizione)
open-problem-no-diags = Ancora nessuna diagnosi.
open-diag-untitled = Diagnosi
open-diag-no-conclusion = Nessuna conclusione registrata
open-diag-expand = mostra di più
open-diag-collapse = mostra di meno
open-diag-scanner = Scanner:
open-diag-delete-confirm = Eliminare questa diagnosi?
open-diag-delete = Elimina
open-diag-deleted = Diagnosi eliminata.
open-diag-delete-failed = Impossibile eliminare la diagnosi.
garage-sort-label = Ordina i veicoli per
garage-sort-updated = Ultimo aggiornamento
garage-sort-created = Data di inserimento
garage-sort-plate = Targa
garage-dir-label = Ordine
garage-dir-asc = Crescente
garage-dir-desc = Decrescente
problem-sort-label = Ordina i problemi per
problem-sort-created = Data di inserimento
problem-sort-updated = Ultimo aggiornamento
problem-status-open = ● Aperto
problem-status-resolved = ✓ Risolto
rel-date-today = oggi
rel-date-yesterday = ieri
rel-date-days = %n% giorni fa
rel-time-at = alle
edit-vehicle-title = Modifica i dati del veicolo
edit-vehicle-note = La targa identifica il veicolo; ogni modifica viene registrata.
edit-vehicle-plate-taken = Un altro veicolo usa già questa targa.
edit-vehicle-saved = Dati del veicolo modificati.
case-edit-failed = Impossibile salvare la modifica: { $error }
case-edit-not-queued = La modifica è stata salvata su questo computer ma non è stato possibile metterla in coda per il cloud: { $error }

# Modalità di archiviazione

case-storage-label = Archiviazione delle diagnosi
case-storage-cloud = Questo computer + cloud
case-storage-local = Solo questo computer
case-storage-local-note = Le tue diagnosi esistono solo su questo computer, senza copie altrove. Esporta i tuoi dati ogni tanto per avere un backup.
local-mode-remote-case-body = Questa diagnosi è salvata nel cloud. Con l'archiviazione su "Solo questo computer" non può essere modificata. Passa a "Questo computer + cloud" nelle Impostazioni per modificarla.
local-mode-remote-problem-body = Questo problema è salvato nel cloud. Con l'archiviazione su "Solo questo computer" il difetto lamentato e lo stato non possono essere modificati. Passa a "Questo computer + cloud" nelle Impostazioni per modificarli.
local-mode-remote-vehicle-body = Questo veicolo è salvato nel cloud. Con l'archiviazione su "Solo questo computer" i suoi dati non possono essere modificati. Passa a "Questo computer + cloud" nelle Impostazioni per modificarli.
local-mode-resolution-not-saved = La soluzione non è stata salvata: questo problema è nel cloud e l'archiviazione ora è su "Solo questo computer". Le tue note restano qui; passa a "Questo computer + cloud" nelle Impostazioni per salvarle.
local-mode-status-not-saved = Lo stato del problema non è stato modificato: questo problema è nel cloud e l'archiviazione ora è su "Solo questo computer".
local-mode-label-not-saved = Il difetto lamentato non è stato salvato: questo problema è nel cloud e l'archiviazione ora è su "Solo questo computer". Quello che hai scritto resta qui; passa a "Questo computer + cloud" nelle Impostazioni per salvarlo.
local-mode-vehicle-not-saved = I dati del veicolo non sono stati salvati: questo veicolo è nel cloud e l'archiviazione ora è su "Solo questo computer". Quello che hai scritto resta qui; passa a "Questo computer + cloud" nelle Impostazioni per salvarlo.
local-mode-diagnostic-not-saved = Le modifiche alla diagnosi non sono state salvate: questa diagnosi è nel cloud e l'archiviazione ora è su "Solo questo computer". Quello che hai scritto resta qui; passa a "Questo computer + cloud" nelle Impostazioni per salvarlo.
storage-choice-title = Dove vuoi conservare le tue diagnosi?
storage-choice-cloud-desc = Copia sicura nel cloud: accesso dal portale, recupero se il PC si guasta, uso su altri computer.
storage-choice-local-desc = Niente esce da questo computer e niente ritorna. Nessun portale, nessun altro computer, nessuna copia da parte nostra: cambiare computer, reinstallare il sistema operativo o perdere la cartella dati di Quorvalen si porta via lo storico. Esportare i tuoi dati ogni tanto, dalle Impostazioni, è l'unica protezione.
storage-choice-footer = Puoi cambiarlo più tardi nelle Impostazioni.
storage-choice-recommended = Consigliato
storage-to-local-title = Conservare solo su questo computer?
storage-to-local-body = Le nuove diagnosi non verranno più inviate al cloud. E quelle che ci sono già?
storage-to-local-warn = ⚠ Ciò che resta solo su questo computer non ha copie da nessuna parte, nemmeno da noi: cambiare computer, reinstallare il sistema operativo o perdere la cartella dati di Quorvalen cancella quello storico per sempre. Esporta i tuoi dati ogni tanto da Impostazioni → I miei dati.
storage-keep-in-cloud = Mantieni nel cloud
storage-wipe-cloud = Elimina dal cloud
storage-wipe-note = Prima dell'eliminazione, tutte le diagnosi e i loro contenuti verranno scaricati su questo computer e da quel momento esisteranno solo qui.
storage-now-local = Le nuove diagnosi resteranno solo su questo computer.
storage-wipe-started = Eliminazione delle tue diagnosi dal cloud in corso. Restano su questo computer.
storage-wipe-done = { $cases } diagnosi eliminata/e dal cloud. Restano su questo computer.
storage-wipe-none = Nel cloud non c'erano diagnosi da eliminare.
storage-wipe-later = Alcune eliminazioni verranno completate alla prossima connessione.
storage-wipe-kept = { $count } diagnosi non sono state preparate e restano nel cloud. Cambia di nuovo la modalità di archiviazione per riprovare.
storage-wipe-error = L'eliminazione dal cloud potrebbe non essere terminata. Cambia di nuovo la modalità di archiviazione per riprovare.
storage-choice-not-applied = La tua scelta di archiviazione non è stata applicata: { $error }. Scegli di nuovo per riprovare.
storage-wipe-offline = Connettiti a internet per eliminare dal cloud. Prima le tue diagnosi vengono scaricate su questo computer.
storage-to-cloud-title = Sincronizzare di nuovo con il cloud?
storage-to-cloud-body = Le nuove diagnosi verranno salvate nel cloud. Caricare anche quelle presenti solo su questo computer?
storage-send-all = Carica tutto
storage-only-new = Solo le nuove
storage-now-cloud = Le nuove diagnosi verranno sincronizzate con il cloud.
storage-promote-started = Caricamento del tuo storico locale nel cloud…
storage-promote-done = { $cases } diagnosi e { $media } file multimediali in coda per il cloud. Il caricamento continua in background.
storage-promote-none = Niente da inviare: il tuo storico è già nel cloud.
storage-promote-failed = { $count } diagnosi non sono state messe in coda e restano solo su questo computer. Cambia di nuovo la modalità di archiviazione per riprovare.
storage-promote-unverified = { $count } diagnosi non sono state verificate con il server e non sono state inviate. Controlla la connessione e cambia di nuovo la modalità di archiviazione.
storage-promote-blocked = Alcune eliminazioni dal cloud di un cambio di modalità precedente attendono ancora la sincronizzazione. Non è stato inviato nulla. Connettiti a internet, attendi un momento e cambia di nuovo la modalità di archiviazione.
storage-promote-error = Non è stato possibile completare il caricamento del tuo storico locale. Cambia di nuovo la modalità di archiviazione per riprovare.
storage-hydrate-title = Elimina dal cloud
storage-hydrate-body = Download delle tue diagnosi su questo computer… { $done } di { $total }
storage-hydrate-canceling = Annullamento…
storage-hydrate-canceled = Annullato. Non è stato eliminato nulla dal cloud.
storage-hydrate-failed = Non è stato possibile scaricare tutto. Non è stato eliminato nulla dal cloud. Controlla la connessione e riprova.
storage-hydrate-flushing = Sincronizzazione delle modifiche in sospeso…
storage-hydrate-pending = Alcune modifiche attendono ancora la sincronizzazione. Connettiti a internet e riprova. Non è stato eliminato nulla dal cloud.

# Backup e chiave dei dati

backup-label = Backup
backup-export-button = Esporta i miei dati…
backup-import-button = Importa i miei dati…
backup-note = Il pacchetto contiene tutte le diagnosi con foto e video. Conservalo in un posto sicuro: è ciò che ti restituisce lo storico se questo computer si guasta.
backup-file-filter = Pacchetto Quorvalen (.zip)
backup-export-title = Esporta i miei dati
backup-export-warning = L'esportazione contiene le foto, i video e le targhe in un formato aperto. Chiunque possa accedere alla cartella può aprirli.
backup-export-destination-note = Preferisci una cartella che resta su questo computer, o una chiavetta USB. Una cartella sincronizzata (Dropbox, Google Drive, Nextcloud) invia il pacchetto al cloud in chiaro.
backup-export-confirm = Scegli dove salvare
backup-exporting-title = Esportazione dei tuoi dati
backup-importing-title = Importazione dei tuoi dati
backup-progress = { $done } di { $total }
backup-canceling = Annullamento…
backup-canceled = Annullato.
backup-export-done = Fatto: { $cases } diagnosi e { $media } file multimediali esportati.
backup-export-media-missing = { $count } foto/video non erano su questo computer e sono stati esclusi. Apri quelle diagnosi con il cloud attivo ed esporta di nuovo.
backup-export-cases-unreadable = { $count } diagnosi non sono leggibili su questo computer e sono state escluse dal pacchetto.
backup-import-title = Importa i miei dati
backup-import-existing = Questo computer ha già delle diagnosi. Unire il pacchetto a quanto già presente o sostituire i dati attuali con il pacchetto?
backup-import-merge = Unisci
backup-import-replace = Sostituisci i dati attuali
backup-replace-title = Sostituire i dati attuali?
backup-replace-body = Le diagnosi e i contenuti di questo computer verranno eliminati prima dell'importazione. Ciò che è salvato solo qui non potrà essere recuperato.
backup-replace-cloud-note = La copia nel cloud non viene toccata, solo i dati di questo computer.
backup-replace-confirm = Sì, sostituisci
backup-import-done = Fatto: { $cases } diagnosi e { $media } file multimediali importati.
backup-import-skipped = { $count } diagnosi erano già presenti e sono state lasciate come erano.
backup-import-media-failed = Non è stato possibile scrivere { $count } file multimediali. Controlla lo spazio libero sul disco.
backup-not-a-package = Questo file non è un pacchetto Quorvalen. Scegli il .zip creato con "Esporta i miei dati".
backup-too-new = Questo pacchetto è stato creato da una versione più recente di Quorvalen. Aggiorna il programma e riprova.
backup-failed = Impossibile completare l'operazione. Controlla lo spazio libero sul disco e i permessi della cartella.
backup-import-cases-failed = Non è stato possibile scrivere { $count } diagnosi. Controlla lo spazio libero sul disco.
backup-import-ids-refused = { $count } diagnosi hanno un identificativo che l'app non può conservare né sincronizzare (vuoto, con caratteri di controllo o troppo lungo) e sono state escluse.
backup-canceled-after-wipe = L'importazione si è interrotta quando i dati attuali erano già stati eliminati. Importa di nuovo lo stesso pacchetto per completarla.
backup-replace-pending-sync = Alcune modifiche attendono ancora la sincronizzazione con il cloud. Connettiti a internet e lascia terminare la sincronizzazione prima di sostituire i dati, altrimenti tornerebbero dopo l'importazione. Non è stato eliminato nulla.
backup-import-queued-upload = { $count } diagnosi ripristinate saranno inviate al cloud, perché questo computer è in modalità "Questo computer + cloud", a meno che il cloud non le abbia già come sono state ripristinate o in una versione più recente.
cases-key-reset-title = Impossibile aprire i dati salvati su questo computer
cases-key-reset-body-local = Quorvalen non è riuscito ad aprire le diagnosi salvate su questo computer. Succede quando il sistema operativo viene reinstallato o il suo portachiavi viene azzerato, quando la cartella dati del programma viene ripristinata in un altro account o quando quei file sono danneggiati.
    L'archiviazione era impostata su "Solo questo computer", quindi non c'era un'altra copia: quello storico è stato rimosso e non può essere recuperato, nemmeno da noi.
    D'ora in poi usa ogni tanto "Esporta i miei dati" nelle Impostazioni. Il pacchetto .zip si apre su qualsiasi computer ed è ciò che ti permette di recuperare lo storico se dovesse succedere di nuovo.
cases-key-reset-body-cloud = Quorvalen non è riuscito ad aprire le diagnosi salvate su questo computer. Succede quando il sistema operativo viene reinstallato o il suo portachiavi viene azzerato, quando la cartella dati del programma viene ripristinata in un altro account o quando quei file sono danneggiati.
    Le tue diagnosi nel cloud sono al sicuro e tornano da sole man mano che le apri. È andato perso solo ciò che non era ancora stato caricato.
cases-key-reset-ok = Ho capito

# Aggiornamenti e annunci

update-available-title = Nuova versione disponibile ({ $version })
update-now = Aggiorna ora
update-later = Più tardi
update-details-link = Novità
update-mandatory-body = Questo aggiornamento è obbligatorio per continuare a usare Quorvalen.
update-notes-since = Modifiche dalla tua versione
update-downloading = Download in corso
update-installing = Installazione dell'aggiornamento…
update-checking = Ricerca di aggiornamenti…
update-check-now = Cerca aggiornamenti
update-up-to-date = Hai già la versione più recente.
# La parte tra [parentesi quadre] diventa il link alla pagina di download: mantieni esattamente una coppia [ ].
update-failed-body = L'aggiornamento automatico non è riuscito. [Fai clic qui] per scaricare la nuova versione di Quorvalen dal sito, oppure riprova più tardi.
update-reconnecting = Riconnessione… (tentativo { $attempt } di { $total })
announcement-cta-default = Scopri di più
announcement-close = Chiudi
