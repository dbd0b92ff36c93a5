# Mensajes de Quorvalen: español.
# Todos los catálogos tienen los mismos ids, en el mismo orden, con las mismas variables.
# Los textos con %n%, %plate% o %vehicle% los completa el programa después de la búsqueda.

# Configuración

settings = Configuración
settings-tab-general = General
settings-tab-appearance = Apariencia
settings-tab-recording = Grabación
settings-tab-data = Mis datos
advanced-section = Avanzado
software-renderer = Modo de compatibilidad de video
software-renderer-note = Dibuja la interfaz sin usar la tarjeta de video. Úsalo solo si la pantalla parpadea o queda en negro. Se aplica la próxima vez que se abra Quorvalen.
overlay-capturable = Indicador REC capturable
overlay-capturable-note = Se aplica a partir de la próxima grabación.
language = Idioma
select-your-language = Selecciona tu idioma
user-name = Nombre de usuario
company-logo = Logotipo de la empresa
image-files = Archivos de imagen
company-logo-too-large = Imagen no cargada: un logotipo puede tener como máximo { $mb } MB y { $megapixels } megapíxeles.
invalid-image-file = El archivo elegido no es una imagen válida.
background-transparency-level = Transparencia del fondo
kpa-local-pressure = Presión atmosférica local (kPa)
atmospheric-pressure = Presión atmosférica
relative-pressure = Presión relativa
pressure-unit = Unidad de presión
transducer-type = Tipo de transductor
update-gif = Mover el dibujo del motor con el marcador arrastrado
do-not-show-message-again = No volver a mostrar este mensaje

# Edición y barra de herramientas

app-title = Quorvalen
lock-unlocked-tooltip = Bloquear el lienzo contra cambios
lock-locked-tooltip = Lienzo bloqueado. Haz clic para desbloquearlo.
read-only-toolbar-hint = El lienzo está bloqueado. Desbloquéalo para hacer cambios.
undo = Deshacer (CTRL+Z)
redo = Rehacer (CTRL+Y)
clear = Limpiar (CTRL+DELETE)
remove-element = Quitar un elemento (DELETE)
save-screen = Capturar pantalla
about = Acerca de Quorvalen (F1)
about-storage-usage = Almacenamiento usado en la nube
about-version = Versión { $version }
developers = Desarrolladores
tip-buttons = Usa los botones de la barra de herramientas para agregar marcadores.
compositor-missing = No hay ningún gestor de composición en ejecución, así que el lienzo no puede ser transparente: el osciloscopio detrás de él queda oculto.
help = Ayuda
info = Información
error = Error
close = Cerrar
cancel = Cancelar
loading = Cargando...
save-and-close = Guardar y cerrar
restore-defaults = Restablecer
toolbar-color = Color
toolbar-thickness = Grosor
toolbar-size = Tamaño
toolbar-group-markers = Reglas y rueda fónica
toolbar-group-draw = Texto, flecha y círculo
toolbar-group-animations = Animaciones
toolbar-group-edit = Deshacer / rehacer / quitar elemento / limpiar todo
toolbar-group-case = Diagnóstico
toolbar-group-offset = Desplazamiento del marcador de 360°
toolbar-offset-reset-hint = Haz clic en 360° para volver el desplazamiento a 0.

# Marcadores y dibujo

insert-vertical-marker = Insertar marcador vertical intermedio
insert-default-vertical-markers = Insertar marcadores verticales principales (0°, 180°, 360°, 540°, 720°)
insert-horizontal-marker = Insertar marcador horizontal intermedio
insert-default-horizontal-markers = Insertar marcadores horizontales principales (0V y presión atmosférica)
insert-arrow = Insertar una flecha
insert-text = Insertar texto
insert-circle = Insertar círculo
insert-reluctor-wheel-markers = Insertar marcadores de conteo de dientes de la rueda fónica
insert-primary-reluctor-wheel-marker = Insertar marcador principal de la rueda fónica
insert-intermediate-reluctor-wheel-marker = Insertar marcador intermedio de la rueda fónica
default-text = Texto
text = Texto
text-color = Color del texto
text-size = Tamaño del texto
arrow-color = Color de la flecha
arrow-size = Tamaño de la flecha
circles-color = Color del círculo
circle-width = Grosor del círculo
drawing-circle = Dibujando círculo - ancho: { $width }, alto: { $height }
primary-markers-color = Color de los marcadores principales
secondary-markers-color = Color de los marcadores intermedios
primary-reluctor-wheel-markers-color = Color de los marcadores principales de la rueda fónica
intermediate-reluctor-wheel-markers-color = Color de los marcadores intermedios de la rueda fónica
click-to-fix-marker = Haz clic en el lugar deseado para colocar el marcador.
click-to-remove-element = Haz clic en un elemento para quitarlo.
click-the-element-to-remove = Haz clic en el elemento que quieres quitar.
drag-and-drop-marker = Arrastra el marcador hasta el punto deseado
drag-and-drop-arrow = Arrastra la flecha hasta el punto deseado
drag-and-drop-text = Arrastra el texto hasta el punto deseado
edit-text = Escribe el texto deseado; haz clic fuera del cuadro o presiona Esc para terminar

# Plantilla del motor

number-of-cylinders = Número de cilindros
sync-cylinder = Cilindro de sincronismo
transducer-cylinder = Cilindro del transductor
firing-order = Orden de encendido
firing-order-incomplete = Completa todos los campos del orden de encendido
firing-order-invalid = Valor no válido en el orden de encendido
firing-order-out-of-range = Los valores deben estar entre 1 y el número de cilindros
firing-order-duplicate = Valor repetido en el orden de encendido
number-of-teeth = Número de dientes
number-of-missing-teeth = Número de dientes faltantes
stroke-cycle-intake = Adm
stroke-cycle-compression = Cmp
stroke-cycle-power = Exp
stroke-cycle-exhaust = Esc
pressure-waveform-overlays = Superposiciones de la curva de presión
legend-inside = Leyenda dentro
transducer-debug-open = Ajuste fino del transductor
transducer-debug-title = Ajuste fino del transductor
transducer-debug-current = Transductor actual:
transducer-debug-default-zero = 0 kPa predeterminado (mV):
transducer-debug-default-coef = Coeficiente predeterminado (kPa por mV):
transducer-debug-enable-override = Usar valores propios:
transducer-debug-override-zero = 0 kPa propio (mV):
transducer-debug-override-coef = Coeficiente propio (kPa por mV):
transducer-debug-reset = Restablecer valores predeterminados

# Animaciones

gif-dialog-title = Animación del motor
manual-control = Control manual
animation-speed = Régimen (rpm)
engine-animation = Animación del motor en marcha
engine-animation-missing = Ningún GIF cargado. Seleccione la configuración del motor.
waves-animation = Simulador de distribución
waves-help = Usa los botones sobre cada polea de árbol de levas para poner ese árbol un diente atrasado, a punto o un diente adelantado. La onda roja es la presión del cilindro con la distribución correcta; la onda verde muestra la distribución elegida.

# Captura y grabación

screenshot-permission-required = Quorvalen no pudo leer la pantalla. La captura de pantalla necesita una sesión X11: en un escritorio Wayland, elige una sesión X11 (Xorg) al iniciar sesión e inténtalo de nuevo.
screenshot-open-settings = Abrir configuración
screenshot-failed = No se pudo capturar la pantalla. Deja la ventana completa dentro del monitor e inténtalo de nuevo.
save-screen-failed = No se pudo guardar la captura: { $error }
save-screen-saved = Captura guardada: { $path }
screenshot-window-position-unknown = La captura falló: posición de la ventana desconocida
record-start = Iniciar grabación de pantalla
record-stop = Detener grabación de pantalla
recording-status = REC { $elapsed }
recording-preview-title = Vista previa de la grabación
recording-fps = FPS de grabación
recording-max-duration = Duración máxima de grabación
recording-quality = Calidad de grabación
recording-quality-small = Estándar (recomendada)
recording-quality-standard = Alta
recording-quality-high = Máxima
recording-hw-accel = Codificador por hardware
recording-saved = Grabación guardada en { $path }
recording-failed = Falló la grabación: { $error }
video-save-failed = No se pudo guardar el video: { $error }
recording-state-save-failed = La grabación está abierta, pero el trabajo en curso no se pudo guardar para un reinicio: { $error }
recording-window-offscreen = Deja la ventana de Quorvalen completa en la pantalla antes de iniciar una grabación.
recording-finishing-save = Terminando de guardar la captura antes de grabar…
recording-preparing = Preparando la grabación…
recording-in-progress = Grabación en curso
ffmpeg-not-found = No se pudieron cargar los componentes de video (FFmpeg). La grabación y la reproducción de videos no están disponibles.
encoder-not-found = La grabación de pantalla no está disponible: no se encontró ningún codificador de video H.264 en esta computadora.
close-sync-title = Todavía guardando
close-sync-warning = Quorvalen todavía está guardando tu diagnóstico. Si sales ahora, se pueden perder los últimos cambios.
close-sync-wait = Esperar
close-sync-quit = Salir de todos modos

# Video y segmentos

trim-start-label = Inicio
trim-end-label = Fin
mark-cut-start = Marcar inicio del corte
mark-cut-end = Marcar fin del corte
remove-cut = Quitar corte
playback-speed = Velocidad de reproducción
export-frame = Exportar cuadro
export-video = Exportar video
saving-video-progress = Guardando video... { $percent }%
video-bg-close = Cerrar
video-bg-save = Guardar video
video-clip-in = Marcar inicio del segmento
video-clip-out = Marcar fin del segmento
video-send-clip = Enviar segmento
video-send-clip-tip = Enviar solo el segmento marcado al diagnóstico
video-already-added = Este video ya está en el diagnóstico.
video-add-to-case = Agregar video al diagnóstico
video-close-confirm-title = ¿Cerrar el video?
video-close-confirm-body = Este video no se agregó al diagnóstico. ¿Deseas descartarlo?
video-close-confirm-discard = Descartar video
video-upload-modal-title = ¿Subir este video a Nimbra?
video-upload-modal-size = Este video pesa unos { $size } MB.
video-upload-modal-hint = Consejo: ¿solo necesitas una parte? Marca el segmento con los botones [ ] (o las teclas I/O) en la barra del video y envía solo eso. Ocupa mucho menos espacio.
video-upload-modal-send-whole = Enviar video completo
video-upload-modal-mark = Marcar un segmento
video-upload-modal-mark-status = Marca el inicio y el fin del segmento en la barra del video, con los botones [ ] o las teclas I/O.
video-upload-modal-size-clip = Este segmento pesa unos { $size } MB.
video-upload-modal-hint-clip = Consejo: el segmento marcado todavía es grande. Acerca los marcadores [ ] al momento de la falla para ocupar menos espacio.
video-upload-modal-adjust = Ajustar el segmento
video-upload-modal-usage = Estás usando { $usage } en la nube. Al agregar este video pasarás a usar { $after }.
video-init-error =
    Quorvalen no pudo iniciar los gráficos. Esto suele pasar cuando no hay instalado un controlador de video con soporte para OpenGL 3.3, o cuando el programa corre en una sesión remota o virtual sin aceleración gráfica.

    Para solucionarlo, instala el controlador de tu tarjeta de video (Intel, AMD o NVIDIA) con la herramienta de controladores o el gestor de paquetes de tu distribución, verifica que los paquetes OpenGL de Mesa estén instalados y reinicia la computadora.

    Si el problema continúa, comunícate con el soporte de Quorvalen a través de nuestro sitio web.

    Detalle técnico: { $reason }
clip-already-added = Este segmento ya está en el diagnóstico.
clip-tile-saved = Segmento guardado
clip-tile-hint = Abrir el segmento

# Franja de capturas y fondo

captures-strip-title = Capturas
captures-delete-tooltip = Eliminar capturas
captures-backdrop-active = Fondo activo
captures-set-bg-hint = Haz clic para usarla como fondo (marcas originales)
capture-delete-tooltip = Eliminar
capture-loaded-for-edit = Captura cargada para editar.
capture-image-failed = No se pudo capturar la imagen. El diagnóstico se guardó sin ella. Intenta guardar de nuevo.
clips-strip-title = Videos
strip-collapse = Contraer panel
strip-expand = Expandir capturas
backdrop-status-notice = Estás usando una imagen como fondo de la pantalla.
backdrop-status-close = Cerrar imagen
backdrop-fit-window-tooltip = Ajustar la ventana al tamaño exacto de la imagen/video (100%)
backdrop-fit-window-exact = La ventana ya tiene el tamaño exacto de la imagen/video (100%)
backdrop-offline-unavailable = Fondo disponible cuando vuelvas a conectarte

# Nube y medios

storage-usage-of = { $used } de { $quota }
storage-usage-tooltip = Almacenamiento en la nube: { $usage }
cloud-uploading = Subiendo a Nimbra…
cloud-uploading-count = Subiendo… faltan { $count } archivo(s) por enviar.
cloud-upload-done = Envío completado.
cloud-upload-failed = El envío falló. Inténtalo más tarde.
cloud-upload-quota = Tu almacenamiento en la nube está lleno. El archivo no se envió.
cloud-upload-queued-offline = Estás sin conexión. El archivo se enviará cuando vuelva la conexión.
cloud-clip-loading = Cargando el video del diagnóstico…
cloud-clip-loaded = Video del diagnóstico cargado.
cloud-clip-failed = No se pudo cargar el video del diagnóstico.
cloud-clip-cancelled = Carga del video cancelada.
cloud-clip-no-duration = No se conoce la duración de este video, por eso no se puede reproducir.
cloud-clip-unavailable-offline = Video disponible cuando vuelvas a conectarte.
cloud-capture-deleted = Captura eliminada.
cloud-capture-delete-failed = No se pudo eliminar la captura.
cloud-offline-pending-tooltip = Sin conexión: { $count } cambio(s) se sincronizarán cuando vuelva la conexión.
cloud-edits-rejected-tooltip = { $count } cambio(s) rechazado(s) por la nube se conservaron en este equipo.
cloud-syncing-pending-tooltip = Sincronizando: faltan { $count } cambio(s) por enviar.
cloud-no-account = No hay ninguna cuenta de nube configurada: los diagnósticos se quedan en este equipo y no se envía nada a la nube.
cloud-no-account-pending-tooltip = { $count } cambio(s) esperan en este equipo hasta que se configure una cuenta de nube.
media-cache-video-cap = Límite de la caché de videos
media-cache-usage = En uso: { $video } GB de videos y { $images } MB de imágenes
media-cache-free-space = Liberar espacio
media-cache-free-space-local-only = No disponible con el almacenamiento en "Solo esta computadora": los archivos de aquí son la única copia.
media-cache-freed = { $mb } MB liberados. Los videos y fondos se vuelven a descargar cuando los abras.
media-cache-kept-pending = { $mb } MB sin liberar, a la espera de subirse.
media-offline-unavailable = Disponible cuando vuelvas a conectarte
media-upload-pending = Enviando…

# Diagnósticos: guardar, abrir, explorar

case-load-video = Abrir video
case-current-tooltip = Diagnóstico actual
case-view-diagnostics = Diagnósticos del vehículo
case-new = Nuevo diagnóstico
case-new-tooltip = Empezar un nuevo borrador de diagnóstico
case-new-done = Nuevo diagnóstico. Al guardar se pedirán los datos del diagnóstico.
case-open = Abrir diagnóstico
case-needs-case-hint = Primero abre o guarda un diagnóstico
case-chip-saved = guardado
case-chip-unsaved = sin guardar
case-title-draft = borrador sin guardar
case-included-at = Agregado el
case-updated-at = Actualizado el
save-case-tooltip = Guardar diagnóstico
save-case-title = Guardar diagnóstico
save-case-edit-title = Editar diagnóstico
save-case-plate = Placa
save-case-plate-locked = La placa identifica al vehículo y no se puede cambiar aquí.
save-case-vehicle-readonly = Para cambiar los datos del vehículo, usa el ✎ de la lista de vehículos.
save-case-make = Marca
save-case-model = Modelo
save-case-owner = Propietario
save-case-km = Kilometraje
save-case-odometer = Odómetro
save-case-problem = Problema
save-case-problem-new = Nuevo problema
save-case-symptom = Problema reportado
save-case-conclusion = Notas
save-case-save = Guardar
save-case-plate-required = Ingresa la placa del vehículo para guardar el diagnóstico.
save-case-plate-invalid = La placa debe tener exactamente 7 caracteres (letras y números).
save-case-symptom-required = Describe la queja para abrir un nuevo problema.
save-case-vector-only = Las marcas y los datos se guardan; la imagen de la captura se sincroniza después.
save-case-queued = Diagnóstico guardado. Se sincronizará con Nimbra.
save-case-failed = No se pudo guardar el diagnóstico.
save-case-update-tooltip = Guardar una nueva captura en el diagnóstico actual
save-case-updated = Diagnóstico actualizado. Se sincronizará con Nimbra.
save-case-scanner = Códigos del escáner
save-case-save-first-capture = Guardar la primera captura
save-case-reopen-warning = Este problema está resuelto. Al guardar, se volverá a abrir.
save-case-saved-local = Diagnóstico guardado en esta computadora.
save-case-updated-local = Diagnóstico actualizado en esta computadora.
save-case-saving = Guardando el diagnóstico…
save-case-save-error = No se pudo guardar el diagnóstico por completo: { $error }
distance-unit-toggle-hint = Haz clic para cambiar entre km/mi
open-case-title = Abrir diagnóstico
open-case-plate-hint = Buscar (placa, marca, modelo, propietario)
open-case-no-plate-match = No se encontró ningún vehículo.
open-case-search = Buscar
open-case-new-for-plate = Nuevo diagnóstico para esta placa
open-case-searching = Buscando…
open-case-empty = No se encontraron diagnósticos.
open-case-error = No se pudieron cargar tus diagnósticos.
case-store-in-memory = No se pudieron abrir tus casos en este equipo ({ $error }). Los cambios que hagas ahora se perderán al cerrar el programa.
open-case-offline = No se pudo conectar con el servidor. Revisa tu conexión a internet.
open-case-offline-uncached = Estás sin conexión. Vuelve a conectarte para abrir este diagnóstico (todavía no está guardado en esta computadora).
open-case-rate-limited = Demasiadas solicitudes. Reintentando en un momento…
open-case-loaded = Diagnóstico cargado.
open-case-loading = Cargando diagnóstico…
open-case-load-failed = No se pudo abrir el diagnóstico.
open-target-title = Abrir diagnóstico
open-target-question = ¿Dónde quieres abrir este diagnóstico?
open-target-new-window = Nueva ventana
open-target-this-window = Esta ventana
open-crumb-vehicles = Vehículos
open-vehicle-problems = %n% problema(s)
open-vehicle-delete-action = Eliminar este vehículo
open-vehicle-delete-confirm = ¿Eliminar %plate% y sus %n% diagnóstico(s)? Esto no se puede deshacer.
open-vehicle-delete-row-confirm = ¿Eliminar %plate% y todo su historial? Esto no se puede deshacer.
open-vehicle-delete = Eliminar vehículo
open-vehicle-deleted = Vehículo eliminado.
open-vehicle-deleted-named = Se eliminó el vehículo %vehicle%.
open-vehicle-delete-failed = No se pudo eliminar el vehículo.
open-problem-include-resolved = Incluir resueltos
open-problem-include-resolved-tooltip = Mostrar también los problemas ya marcados como resueltos.
open-problem-none-open = No hay problemas abiertos para este vehículo.
open-problem-count = %n% diagnóstico(s)
open-problem-continue = Continuar este problema
open-problem-continue-short = Nuevo diagnóstico
open-problem-edit-label = Editar queja
open-problem-edit-save = Guardar
open-problem-edit-hint = Queja del problema
open-problem-resolve = Marcar como resuelto
open-problem-resolve-short = Resolver
open-problem-reopen = Reabrir
open-problem-new = Nuevo problema
open-problem-new-tooltip = Empezar un diagnóstico para un nuevo problema de este vehículo.
open-problem-prefix = Problema:
open-problem-resolve-notes = Notas (opcional)
open-problem-resolve-save = Guardar solución
open-problem-resolution = Solución:
open-problem-untitled = (sin descripción)
open-problem-no-diags = Todavía no hay diagnósticos.
open-diag-untitled = Diagnóstico
open-diag-no-conclusion = Sin conclusión registrada
open-diag-expand = ver más
open-diag-collapse = ver menos
open-diag-scanner = Escáner:
open-diag-delete-confirm = ¿Eliminar este diagnóstico?
open-diag-delete = Eliminar
open-diag-deleted = Diagnóstico eliminado.
open-diag-delete-failed = No se pudo eliminar el diagnóstico.
garage-sort-label = Ordenar vehículos por
garage-sort-updated = Última actualización
garage-sort-created = Fecha de alta
garage-sort-plate = Placa
garage-dir-label = Orden
garage-dir-asc = Ascendente
garage-dir-desc = Descendente
problem-sort-label = Ordenar problemas por
problem-sort-created = Fecha de alta
problem-sort-updated = Última actualización
problem-status-open = ● Abierto
problem-status-resolved = ✓ Resuelto
rel-date-today = hoy
rel-date-yesterday = ayer
rel-date-days = hace %n% días
rel-time-at = a las
edit-vehicle-title = Cambiar datos del vehículo
edit-vehicle-note = La placa identifica al vehículo; cada cambio queda registrado.
edit-vehicle-plate-taken = Otro vehículo ya usa esta placa.
edit-vehicle-saved = Datos del vehículo cambiados.
case-edit-failed = No se pudo guardar el cambio: { $error }
case-edit-not-queued = El cambio se guardó en este equipo, pero no se pudo poner en cola para la nube: { $error }

# Modo de almacenamiento

case-storage-label = Almacenamiento de diagnósticos
case-storage-cloud = Esta computadora + nube
case-storage-local = Solo esta computadora
case-storage-local-note = Tus diagnósticos existen solo en esta computadora, sin copia en ningún otro lugar. Exporta tus datos de vez en cuando para tener un respaldo.
local-mode-remote-case-body = Este diagnóstico está guardado en la nube. Con el almacenamiento en "Solo esta computadora" no se puede cambiar. Cambia a "Esta computadora + nube" en Configuración para editarlo.
local-mode-remote-problem-body = Este problema está guardado en la nube. Con el almacenamiento en "Solo esta computadora" no se pueden cambiar su queja ni su estado. Cambia a "Esta computadora + nube" en Configuración para cambiarlos.
local-mode-remote-vehicle-body = Este vehículo está guardado en la nube. Con el almacenamiento en "Solo esta computadora" no se pueden cambiar sus datos. Cambia a "Esta computadora + nube" en Configuración para cambiarlos.
local-mode-resolution-not-saved = La solución no se guardó: este problema está en la nube y el almacenamiento ahora está en "Solo esta computadora". Tus notas siguen aquí; cambia a "Esta computadora + nube" en Configuración para guardarlas.
local-mode-status-not-saved = El estado del problema no se cambió: este problema está en la nube y el almacenamiento ahora está en "Solo esta computadora".
local-mode-label-not-saved = La queja no se guardó: este problema está en la nube y el almacenamiento ahora está en "Solo esta computadora". Lo que escribiste sigue aquí; cambia a "Esta computadora + nube" en Configuración para guardarlo.
local-mode-vehicle-not-saved = Los datos del vehículo no se guardaron: este vehículo está en la nube y el almacenamiento ahora está en "Solo esta computadora". Lo que escribiste sigue aquí; cambia a "Esta computadora + nube" en Configuración para guardarlo.
local-mode-diagnostic-not-saved = Los cambios del diagnóstico no se guardaron: este diagnóstico está en la nube y el almacenamiento ahora está en "Solo esta computadora". Lo que escribiste sigue aquí; cambia a "Esta computadora + nube" en Configuración para guardarlo.
storage-choice-title = ¿Dónde quieres guardar tus diagnósticos?
storage-choice-cloud-desc = Copia segura en la nube: acceso desde el portal, recuperación si la PC falla, uso en otras máquinas.
storage-choice-local-desc = Nada sale de esta máquina y nada vuelve. Sin portal, sin otras máquinas, sin copia de nuestro lado: cambiar de computadora, reinstalar el sistema operativo o perder la carpeta de datos de Quorvalen se lleva el historial. Exportar tus datos de vez en cuando, desde Configuración, es la única protección.
storage-choice-footer = Puedes cambiarlo más tarde en Configuración.
storage-choice-recommended = Recomendado
storage-to-local-title = ¿Guardar solo en esta computadora?
storage-to-local-body = Los nuevos diagnósticos ya no se enviarán a la nube. ¿Qué hacemos con los que ya están allí?
storage-to-local-warn = ⚠ Lo que queda solo en esta computadora no tiene copia en ningún lugar, ni siquiera con nosotros: cambiar de computadora, reinstalar el sistema operativo o perder la carpeta de datos de Quorvalen borra ese historial para siempre. Exporta tus datos de vez en cuando en Configuración → Mis datos.
storage-keep-in-cloud = Mantener en la nube
storage-wipe-cloud = Eliminar de la nube
storage-wipe-note = Antes de eliminar, todos los diagnósticos y sus medios se descargarán a esta computadora, y desde entonces existirán solo aquí.
storage-now-local = Los nuevos diagnósticos quedarán solo en esta computadora.
storage-wipe-started = Eliminando tus diagnósticos de la nube. Siguen en esta computadora.
storage-wipe-done = { $cases } diagnóstico(s) eliminado(s) de la nube. Siguen en esta computadora.
storage-wipe-none = No había diagnósticos en la nube para eliminar.
storage-wipe-later = Algunas eliminaciones terminarán en la próxima conexión.
storage-wipe-kept = { $count } diagnóstico(s) no se pudieron preparar y siguen en la nube. Vuelve a cambiar el modo de almacenamiento para reintentar.
storage-wipe-error = Es posible que la eliminación en la nube no haya terminado. Vuelve a cambiar el modo de almacenamiento para reintentar.
storage-choice-not-applied = Tu elección de almacenamiento no se aplicó: { $error }. Vuelve a elegir para reintentar.
storage-wipe-offline = Conéctate a internet para eliminar de la nube. Antes, tus diagnósticos se descargan a esta computadora.
storage-to-cloud-title = ¿Volver a sincronizar con la nube?
storage-to-cloud-body = Los nuevos diagnósticos se guardarán en la nube. ¿Subir también los que están solo en esta computadora?
storage-send-all = Subir todo
storage-only-new = Solo los nuevos
storage-now-cloud = Los nuevos diagnósticos se sincronizarán con la nube.
storage-promote-started = Subiendo tu historial local a la nube…
storage-promote-done = { $cases } diagnóstico(s) y { $media } archivo(s) de medios en cola para la nube. La subida continúa en segundo plano.
storage-promote-none = Nada que enviar: tu historial ya está en la nube.
storage-promote-failed = { $count } diagnóstico(s) no se pudieron poner en cola y siguen solo en esta computadora. Vuelve a cambiar el modo de almacenamiento para reintentar.
storage-promote-unverified = { $count } diagnóstico(s) no se pudieron verificar con el servidor y no se enviaron. Revisa tu conexión y vuelve a cambiar el modo de almacenamiento.
storage-promote-blocked = Todavía hay eliminaciones en la nube de un cambio de modo anterior esperando sincronizarse. No se envió nada. Conéctate a internet, espera un momento y vuelve a cambiar el modo de almacenamiento.
storage-promote-error = No se pudo completar la subida de tu historial local. Vuelve a cambiar el modo de almacenamiento para reintentar.
storage-hydrate-title = Eliminar de la nube
storage-hydrate-body = Descargando tus diagnósticos a esta computadora… { $done } de { $total }
storage-hydrate-canceling = Cancelando…
storage-hydrate-canceled = Cancelado. No se eliminó nada de la nube.
storage-hydrate-failed = No se pudo descargar todo. No se eliminó nada de la nube. Revisa tu conexión e inténtalo de nuevo.
storage-hydrate-flushing = Sincronizando cambios pendientes…
storage-hydrate-pending = Todavía hay cambios esperando sincronizarse. Conéctate a internet e inténtalo de nuevo. No se eliminó nada de la nube.

# Respaldo y clave de los datos

backup-label = Respaldo
backup-export-button = Exportar mis datos…
backup-import-button = Importar mis datos…
backup-note = El paquete guarda todos los diagnósticos con sus fotos y videos. Guárdalo en un lugar seguro: con él recuperas el historial si esta computadora falla.
backup-file-filter = Paquete de Quorvalen (.zip)
backup-export-title = Exportar mis datos
backup-export-warning = La exportación contiene las fotos, los videos y las placas en un formato abierto. Cualquiera que tenga acceso a la carpeta puede abrirlos.
backup-export-destination-note = Prefiere una carpeta que quede en esta computadora o una memoria USB. Una carpeta sincronizada (Dropbox, Google Drive, Nextcloud) envía el paquete a la nube sin protección.
backup-export-confirm = Elegir dónde guardar
backup-exporting-title = Exportando tus datos
backup-importing-title = Importando tus datos
backup-progress = { $done } de { $total }
backup-canceling = Cancelando…
backup-canceled = Cancelado.
backup-export-done = Listo: { $cases } diagnóstico(s) y { $media } archivo(s) de medios exportados.
backup-export-media-missing = { $count } foto(s)/video(s) no estaban en esta computadora y quedaron fuera. Abre esos diagnósticos con la nube activa y vuelve a exportar.
backup-export-cases-unreadable = { $count } diagnóstico(s) no se pudieron leer en esta computadora y quedaron fuera del paquete.
backup-import-title = Importar mis datos
backup-import-existing = Esta computadora ya tiene diagnósticos. ¿Combinar el paquete con lo que hay aquí o reemplazar los datos actuales por el paquete?
backup-import-merge = Combinar
backup-import-replace = Reemplazar datos actuales
backup-replace-title = ¿Reemplazar los datos actuales?
backup-replace-body = Los diagnósticos y medios de esta computadora se eliminarán antes de la importación. Lo que esté guardado solo aquí no se podrá recuperar.
backup-replace-cloud-note = La copia en la nube no se toca, solo los datos de esta computadora.
backup-replace-confirm = Sí, reemplazar
backup-import-done = Listo: { $cases } diagnóstico(s) y { $media } archivo(s) de medios importados.
backup-import-skipped = { $count } diagnóstico(s) ya estaban aquí y se dejaron como estaban.
backup-import-media-failed = No se pudieron escribir { $count } archivo(s) de medios. Revisa el espacio libre en el disco.
backup-not-a-package = Este archivo no es un paquete de Quorvalen. Elige el .zip creado con "Exportar mis datos".
backup-too-new = Este paquete se creó con una versión más nueva de Quorvalen. Actualiza el programa e inténtalo de nuevo.
backup-failed = No se pudo completar la operación. Revisa el espacio libre en el disco y los permisos de la carpeta.
backup-import-cases-failed = No se pudieron escribir { $count } diagnóstico(s). Revisa el espacio libre en el disco.
backup-import-ids-refused = { $count } diagnóstico(s) tienen un identificador que la app no puede guardar ni sincronizar (vacío, con caracteres de control o demasiado largo) y quedaron fuera.
backup-canceled-after-wipe = La importación se detuvo cuando los datos actuales ya se habían eliminado. Vuelve a importar el mismo paquete para terminar.
backup-replace-pending-sync = Todavía hay cambios esperando sincronizarse con la nube. Conéctate a internet y deja que termine la sincronización antes de reemplazar los datos; si no, volverían después de la importación. No se eliminó nada.
backup-import-queued-upload = { $count } diagnóstico(s) restaurados se enviarán a la nube, porque esta computadora está en modo "Esta computadora + nube", salvo que la nube ya los tenga tal como se restauraron o en una versión más reciente.
cases-key-reset-title = No se pudieron abrir los datos guardados en esta computadora
cases-key-reset-body-local = Quorvalen no pudo abrir los diagnósticos guardados en esta computadora. Esto pasa cuando se reinstala el sistema operativo o se restablece su llavero, cuando la carpeta de datos del programa se restaura en otra cuenta de usuario o cuando esos archivos están dañados.
    El almacenamiento estaba en "Solo esta computadora", así que no había otra copia: ese historial se eliminó y no se puede recuperar, ni siquiera por nosotros.
    De ahora en adelante, usa "Exportar mis datos" en Configuración de vez en cuando. El paquete .zip se abre en cualquier computadora y es lo que te permite recuperar el historial si esto vuelve a pasar.
cases-key-reset-body-cloud = Quorvalen no pudo abrir los diagnósticos guardados en esta computadora. Esto pasa cuando se reinstala el sistema operativo o se restablece su llavero, cuando la carpeta de datos del programa se restaura en otra cuenta de usuario o cuando esos archivos están dañados.
    Tus diagnósticos en la nube están a salvo y vuelven solos a medida que abres cada uno. Solo se perdió lo que todavía no se había subido.
cases-key-reset-ok = Entendido

# Actualizaciones y avisos

update-available-title = Nueva versión disponible ({ $version })
update-now = Actualizar ahora
update-later = Más tarde
update-details-link = Novedades
update-mandatory-body = Esta actualización es obligatoria para seguir usando Quorvalen.
update-notes-since = Cambios desde tu versión
update-downloading = Descargando
update-installing = Instalando la actualización…
update-checking = Buscando actualizaciones…
update-check-now = Buscar actualizaciones
update-up-to-date = Ya tienes la versión más reciente.
# La parte entre [corchetes] se muestra como el enlace a la página de descarga: mantén exactamente un par [ ].
update-failed-body = La actualización automática falló. [Haz clic aquí] para descargar la nueva versión de Quorvalen desde el sitio web, o inténtalo más tarde.
update-reconnecting = Reconectando… (intento { $attempt } de { $total })
announcement-cta-default = Más información
announcement-close = Cerrar
