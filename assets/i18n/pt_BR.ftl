# Mensagens do Quorvalen: português do Brasil.
# Todos os catálogos têm os mesmos ids, na mesma ordem, com as mesmas variáveis.
# Textos com %n%, %plate% ou %vehicle% são completados pelo programa depois da busca.

# Configurações

settings = Configurações
settings-tab-general = Geral
settings-tab-appearance = Aparência
settings-tab-recording = Gravação
settings-tab-data = Meus dados
advanced-section = Avançado
software-renderer = Modo de compatibilidade de vídeo
software-renderer-note = Desenha a interface sem usar a placa de vídeo. Use só se a tela piscar ou ficar preta. Vale a partir da próxima vez que o Quorvalen for aberto.
overlay-capturable = Indicador REC capturável
overlay-capturable-note = Vale a partir da próxima gravação.
language = Idioma
select-your-language = Selecione seu idioma
user-name = Nome do usuário
company-logo = Logotipo da empresa
image-files = Arquivos de imagem
company-logo-too-large = Imagem não carregada: um logotipo pode ter no máximo { $mb } MB e { $megapixels } megapixels.
invalid-image-file = O arquivo escolhido não é uma imagem válida.
background-transparency-level = Transparência do fundo
kpa-local-pressure = Pressão atmosférica local (kPa)
atmospheric-pressure = Pressão atmosférica
relative-pressure = Pressão relativa
pressure-unit = Unidade de pressão
transducer-type = Tipo de transdutor
update-gif = Mover o desenho do motor junto com o marcador arrastado
do-not-show-message-again = Não mostrar esta mensagem novamente

# Edição e barra de ferramentas

app-title = Quorvalen
lock-unlocked-tooltip = Bloquear a tela contra alterações
lock-locked-tooltip = Tela bloqueada. Clique para desbloquear.
read-only-toolbar-hint = A tela está bloqueada. Desbloqueie para fazer alterações.
undo = Desfazer (CTRL+Z)
redo = Refazer (CTRL+Y)
clear = Limpar (CTRL+DELETE)
remove-element = Remover um elemento (DELETE)
save-screen = Capturar tela
about = Sobre o Quorvalen (F1)
about-storage-usage = Armazenamento usado na nuvem
about-version = Versão { $version }
developers = Desenvolvedores
tip-buttons = Use os botões da barra de ferramentas para adicionar marcadores.
compositor-missing = Nenhum gerenciador de composição está em execução, então a tela não pode ficar transparente: o osciloscópio atrás dela fica oculto.
help = Ajuda
info = Informação
error = Erro
close = Fechar
cancel = Cancelar
loading = Carregando...
save-and-close = Salvar e fechar
restore-defaults = Restaurar
toolbar-color = Cor
toolbar-thickness = Espessura
toolbar-size = Tamanho
toolbar-group-markers = Réguas e roda fônica
toolbar-group-draw = Texto, seta e círculo
toolbar-group-animations = Animações
toolbar-group-edit = Desfazer / refazer / remover elemento / limpar tudo
toolbar-group-case = Diagnóstico
toolbar-group-offset = Deslocamento do marcador de 360°
toolbar-offset-reset-hint = Clique em 360° para voltar o deslocamento a 0.

# Marcadores e desenho

insert-vertical-marker = Inserir marcador vertical intermediário
insert-default-vertical-markers = Inserir marcadores verticais principais (0°, 180°, 360°, 540°, 720°)
insert-horizontal-marker = Inserir marcador horizontal intermediário
insert-default-horizontal-markers = Inserir marcadores horizontais principais (0V e pressão atmosférica)
insert-arrow = Inserir uma seta
insert-text = Inserir texto
insert-circle = Inserir círculo
insert-reluctor-wheel-markers = Inserir marcadores de contagem de dentes da roda fônica
insert-primary-reluctor-wheel-marker = Inserir marcador principal da roda fônica
insert-intermediate-reluctor-wheel-marker = Inserir marcador intermediário da roda fônica
default-text = Texto
text = Texto
text-color = Cor do texto
text-size = Tamanho do texto
arrow-color = Cor da seta
arrow-size = Tamanho da seta
circles-color = Cor do círculo
circle-width = Espessura do círculo
drawing-circle = Desenhando círculo - largura: { $width }, altura: { $height }
primary-markers-color = Cor dos marcadores principais
secondary-markers-color = Cor dos marcadores intermediários
primary-reluctor-wheel-markers-color = Cor dos marcadores principais da roda fônica
intermediate-reluctor-wheel-markers-color = Cor dos marcadores intermediários da roda fônica
click-to-fix-marker = Clique no local desejado para posicionar o marcador.
click-to-remove-element = Clique em um elemento para removê-lo.
click-the-element-to-remove = Clique no elemento que deseja remover.
drag-and-drop-marker = Arraste o marcador até o ponto desejado
drag-and-drop-arrow = Arraste a seta até o ponto desejado
drag-and-drop-text = Arraste o texto até o ponto desejado
edit-text = Digite o texto desejado; clique fora da caixa ou pressione Esc para terminar

# Modelo do motor

number-of-cylinders = Número de cilindros
sync-cylinder = Cilindro de sincronismo
transducer-cylinder = Cilindro do transdutor
firing-order = Ordem de ignição
firing-order-incomplete = Preencha todos os campos da ordem de ignição
firing-order-invalid = Valor inválido na ordem de ignição
firing-order-out-of-range = Os valores devem estar entre 1 e o número de cilindros
firing-order-duplicate = Valor repetido na ordem de ignição
number-of-teeth = Número de dentes
number-of-missing-teeth = Número de dentes faltantes
stroke-cycle-intake = Adm
stroke-cycle-compression = Cmp
stroke-cycle-power = Exp
stroke-cycle-exhaust = Esc
pressure-waveform-overlays = Sobreposições da curva de pressão
legend-inside = Legenda dentro
transducer-debug-open = Ajuste fino do transdutor
transducer-debug-title = Ajuste fino do transdutor
transducer-debug-current = Transdutor atual:
transducer-debug-default-zero = 0 kPa padrão (mV):
transducer-debug-default-coef = Coeficiente padrão (kPa por mV):
transducer-debug-enable-override = Usar valores próprios:
transducer-debug-override-zero = 0 kPa próprio (mV):
transducer-debug-override-coef = Coeficiente próprio (kPa por mV):
transducer-debug-reset = Restaurar padrões

# Animações

gif-dialog-title = Animação do motor
manual-control = Controle manual
animation-speed = Rotação (rpm)
engine-animation = Animação do motor funcionando
engine-animation-missing = Nenhum GIF carregado. Selecione a configuração do motor.
waves-animation = Simulador de sincronismo
waves-help = Use os botões acima de cada polia do comando para colocar esse comando um dente atrasado, no ponto ou um dente adiantado. A onda vermelha é a pressão do cilindro com o sincronismo correto; a onda verde mostra o sincronismo escolhido.

# Captura e gravação

screenshot-permission-required = O Quorvalen não conseguiu ler a tela. A captura de tela precisa de uma sessão X11: em um desktop Wayland, escolha uma sessão X11 (Xorg) ao entrar no sistema e tente novamente.
screenshot-open-settings = Abrir configurações
screenshot-failed = Não foi possível capturar a tela. Deixe a janela inteira dentro do monitor e tente novamente.
save-screen-failed = Não foi possível salvar a captura de tela: { $error }
save-screen-saved = Captura de tela salva: { $path }
screenshot-window-position-unknown = Falha na captura de tela: posição da janela desconhecida
record-start = Iniciar gravação da tela
record-stop = Parar gravação da tela
recording-status = REC { $elapsed }
recording-preview-title = Prévia da gravação
recording-fps = FPS da gravação
recording-max-duration = Duração máxima da gravação
recording-quality = Qualidade da gravação
recording-quality-small = Padrão (recomendado)
recording-quality-standard = Alta
recording-quality-high = Máxima
recording-hw-accel = Codificador por hardware
recording-saved = Gravação salva em { $path }
recording-failed = Falha na gravação: { $error }
video-save-failed = Não foi possível salvar o vídeo: { $error }
recording-state-save-failed = A gravação está aberta, mas o trabalho em andamento não pôde ser salvo para uma reinicialização: { $error }
recording-window-offscreen = Deixe a janela do Quorvalen inteira na tela antes de iniciar uma gravação.
recording-finishing-save = Terminando de salvar a captura antes de gravar…
recording-preparing = Preparando a gravação…
recording-in-progress = Gravação em andamento
ffmpeg-not-found = Não foi possível carregar os componentes de vídeo (FFmpeg). A gravação e a reprodução de vídeos não estão disponíveis.
encoder-not-found = A gravação da tela não está disponível: nenhum codificador de vídeo H.264 foi encontrado neste computador.
close-sync-title = Ainda salvando
close-sync-warning = O Quorvalen ainda está salvando seu diagnóstico. Se sair agora, as últimas alterações podem ser perdidas.
close-sync-wait = Aguardar
close-sync-quit = Sair mesmo assim

# Vídeo e trechos

trim-start-label = Início
trim-end-label = Fim
mark-cut-start = Marcar início do corte
mark-cut-end = Marcar fim do corte
remove-cut = Remover corte
playback-speed = Velocidade de reprodução
export-frame = Exportar quadro
export-video = Exportar vídeo
saving-video-progress = Salvando vídeo... { $percent }%
video-bg-close = Fechar
video-bg-save = Salvar vídeo
video-clip-in = Marcar início do trecho
video-clip-out = Marcar fim do trecho
video-send-clip = Enviar trecho
video-send-clip-tip = Enviar só o trecho marcado para o diagnóstico
video-already-added = Este vídeo já foi adicionado ao diagnóstico.
video-add-to-case = Adicionar vídeo ao diagnóstico
video-close-confirm-title = Fechar o vídeo?
video-close-confirm-body = O vídeo não foi adicionado ao diagnóstico. Deseja descartar o vídeo?
video-close-confirm-discard = Descartar vídeo
video-upload-modal-title = Enviar este vídeo para o Nimbra?
video-upload-modal-size = Este vídeo tem cerca de { $size } MB.
video-upload-modal-hint = Dica: precisa só de uma parte? Marque o trecho com os botões [ ] (ou teclas I/O) na barra do vídeo e envie só ele. Ocupa bem menos espaço.
video-upload-modal-send-whole = Enviar vídeo inteiro
video-upload-modal-mark = Marcar um trecho
video-upload-modal-mark-status = Marque o início e o fim do trecho na barra do vídeo, com os botões [ ] ou as teclas I/O.
video-upload-modal-size-clip = Este trecho tem cerca de { $size } MB.
video-upload-modal-hint-clip = Dica: o trecho marcado ainda é grande. Aproxime os marcadores [ ] do momento da falha para ocupar menos espaço.
video-upload-modal-adjust = Ajustar o trecho
video-upload-modal-usage = Você está usando { $usage } na nuvem. Após adicionar este vídeo, passará a usar { $after }.
video-init-error =
    O Quorvalen não conseguiu iniciar os gráficos. Normalmente isso acontece quando não há um driver de vídeo com suporte a OpenGL 3.3 instalado, ou quando o programa roda em uma sessão remota ou virtual sem aceleração gráfica.

    Para resolver, instale o driver da sua placa de vídeo (Intel, AMD ou NVIDIA) pela ferramenta de drivers ou pelo gerenciador de pacotes da sua distribuição, confira se os pacotes OpenGL do Mesa estão instalados e reinicie o computador.

    Se o problema continuar, fale com o suporte do Quorvalen pelo nosso site.

    Detalhe técnico: { $reason }
clip-already-added = Este trecho já foi adicionado ao diagnóstico.
clip-tile-saved = Trecho salvo
clip-tile-hint = Abrir o trecho

# Faixa de capturas e fundo

captures-strip-title = Capturas
captures-delete-tooltip = Excluir capturas
captures-backdrop-active = Fundo ativo
captures-set-bg-hint = Clique para usar como fundo (marcações originais)
capture-delete-tooltip = Excluir
capture-loaded-for-edit = Captura carregada para edição.
capture-image-failed = Não foi possível capturar a imagem. O diagnóstico foi salvo sem ela. Tente salvar novamente.
clips-strip-title = Vídeos
strip-collapse = Recolher painel
strip-expand = Expandir capturas
backdrop-status-notice = Você está usando uma imagem como fundo da tela.
backdrop-status-close = Fechar imagem
backdrop-fit-window-tooltip = Ajustar a janela ao tamanho exato da imagem/vídeo (100%)
backdrop-fit-window-exact = A janela já está no tamanho exato da imagem/vídeo (100%)
backdrop-offline-unavailable = Fundo disponível quando você se reconectar

# Nuvem e mídia

storage-usage-of = { $used } de { $quota }
storage-usage-tooltip = Armazenamento na nuvem: { $usage }
cloud-uploading = Enviando para o Nimbra…
cloud-uploading-count = Enviando… faltam { $count } arquivo(s).
cloud-upload-done = Envio concluído.
cloud-upload-failed = O envio falhou. Tente novamente mais tarde.
cloud-upload-quota = Seu armazenamento na nuvem está cheio. O arquivo não foi enviado.
cloud-upload-queued-offline = Você está sem conexão. O arquivo será enviado quando a conexão voltar.
cloud-clip-loading = Carregando o vídeo do diagnóstico…
cloud-clip-loaded = Vídeo do diagnóstico carregado.
cloud-clip-failed = Não foi possível carregar o vídeo do diagnóstico.
cloud-clip-cancelled = Carregamento do vídeo cancelado.
cloud-clip-no-duration = A duração deste vídeo é desconhecida, por isso ele não pode ser reproduzido.
cloud-clip-unavailable-offline = Vídeo disponível quando você se reconectar.
cloud-capture-deleted = Captura excluída.
cloud-capture-delete-failed = Não foi possível excluir a captura.
cloud-offline-pending-tooltip = Sem conexão: { $count } alteração(ões) serão sincronizadas quando a conexão voltar.
cloud-edits-rejected-tooltip = { $count } alteração(ões) recusada(s) pela nuvem foram mantidas neste computador.
cloud-syncing-pending-tooltip = Sincronizando: { $count } alteração(ões) ainda para enviar.
cloud-no-account = Nenhuma conta de nuvem está configurada: os diagnósticos ficam neste computador e nada é enviado para a nuvem.
cloud-no-account-pending-tooltip = { $count } alteração(ões) aguardam neste computador até que uma conta de nuvem seja configurada.
media-cache-video-cap = Limite do cache de vídeos
media-cache-usage = Em uso: { $video } GB de vídeos e { $images } MB de imagens
media-cache-free-space = Liberar espaço
media-cache-free-space-local-only = Indisponível com o armazenamento em "Somente este computador": os arquivos daqui são a única cópia.
media-cache-freed = { $mb } MB liberados. Vídeos e fundos são baixados de novo quando você os abrir.
media-cache-kept-pending = { $mb } MB não liberados, aguardando envio.
media-offline-unavailable = Disponível quando você se reconectar
media-upload-pending = Enviando…

# Diagnósticos: salvar, abrir, navegar

case-load-video = Abrir vídeo
case-current-tooltip = Diagnóstico atual
case-view-diagnostics = Diagnósticos do veículo
case-new = Novo diagnóstico
case-new-tooltip = Começar um novo rascunho de diagnóstico
case-new-done = Novo diagnóstico. Ao salvar, serão pedidos os dados do diagnóstico.
case-open = Abrir diagnóstico
case-needs-case-hint = Abra ou salve um diagnóstico primeiro
case-chip-saved = salvo
case-chip-unsaved = não salvo
case-title-draft = rascunho não salvo
case-included-at = Incluído em
case-updated-at = Atualizado em
save-case-tooltip = Salvar diagnóstico
save-case-title = Salvar diagnóstico
save-case-edit-title = Editar diagnóstico
save-case-plate = Placa
save-case-plate-locked = A placa identifica o veículo e não pode ser alterada aqui.
save-case-vehicle-readonly = Para alterar os dados do veículo, use o ✎ na lista de veículos.
save-case-make = Marca
save-case-model = Modelo
save-case-owner = Proprietário
save-case-km = Quilometragem
save-case-odometer = Hodômetro
save-case-problem = Problema
save-case-problem-new = Novo problema
save-case-symptom = Problema relatado
save-case-conclusion = Observações
save-case-save = Salvar
save-case-plate-required = Informe a placa do veículo para salvar o diagnóstico.
save-case-plate-invalid = A placa deve ter exatamente 7 caracteres (letras e números).
save-case-symptom-required = Descreva a reclamação para abrir um novo problema.
save-case-vector-only = As marcações e os dados são salvos; a imagem da captura é sincronizada depois.
save-case-queued = Diagnóstico salvo. Ele será sincronizado com o Nimbra.
save-case-failed = Não foi possível salvar o diagnóstico.
save-case-update-tooltip = Salvar uma nova captura no diagnóstico atual
save-case-updated = Diagnóstico atualizado. Ele será sincronizado com o Nimbra.
save-case-scanner = Códigos do scanner
save-case-save-first-capture = Salvar a primeira captura
save-case-reopen-warning = Este problema está resolvido. Ao salvar, ele será reaberto.
save-case-saved-local = Diagnóstico salvo neste computador.
save-case-updated-local = Diagnóstico atualizado neste computador.
save-case-saving = Salvando o diagnóstico…
save-case-save-error = Não foi possível salvar o diagnóstico por completo: { $error }
distance-unit-toggle-hint = Clique para alternar entre km/mi
open-case-title = Abrir diagnóstico
open-case-plate-hint = Pesquisar (placa, marca, modelo, proprietário)
open-case-no-plate-match = Nenhum veículo encontrado.
open-case-search = Pesquisar
open-case-new-for-plate = Novo diagnóstico para esta placa
open-case-searching = Pesquisando…
open-case-empty = Nenhum diagnóstico encontrado.
open-case-error = Não foi possível carregar seus diagnósticos.
case-store-in-memory = Não foi possível abrir seus casos neste computador ({ $error }). As alterações feitas agora serão perdidas ao fechar o programa.
open-case-offline = Não foi possível conectar ao servidor. Verifique sua conexão com a internet.
open-case-offline-uncached = Você está sem conexão. Reconecte-se para abrir este diagnóstico (ele ainda não está salvo neste computador).
open-case-rate-limited = Muitas solicitações. Tentando de novo em instantes…
open-case-loaded = Diagnóstico carregado.
open-case-loading = Carregando diagnóstico…
open-case-load-failed = Não foi possível abrir o diagnóstico.
open-target-title = Abrir diagnóstico
open-target-question = Onde você quer abrir este diagnóstico?
open-target-new-window = Nova janela
open-target-this-window = Esta janela
open-crumb-vehicles = Veículos
open-vehicle-problems = %n% problema(s)
open-vehicle-delete-action = Excluir este veículo
open-vehicle-delete-confirm = Excluir %plate% e seus %n% diagnóstico(s)? Isso não pode ser desfeito.
open-vehicle-delete-row-confirm = Excluir %plate% e todo o seu histórico? Isso não pode ser desfeito.
open-vehicle-delete = Excluir veículo
open-vehicle-deleted = Veículo excluído.
open-vehicle-deleted-named = O veículo %vehicle% foi excluído.
open-vehicle-delete-failed = Não foi possível excluir o veículo.
open-problem-include-resolved = Incluir resolvidos
open-problem-include-resolved-tooltip = Mostrar também os problemas já marcados como resolvidos.
open-problem-none-open = Nenhum problema em aberto para este veículo.
open-problem-count = %n% diagnóstico(s)
open-problem-continue = Continuar este problema
open-problem-continue-short = Novo diagnóstico
open-problem-edit-label = Editar reclamação
open-problem-edit-save = Salvar
open-problem-edit-hint = Reclamação do problema
open-problem-resolve = Marcar como resolvido
open-problem-resolve-short = Resolver
open-problem-reopen = Reabrir
open-problem-new = Novo problema
open-problem-new-tooltip = Começar um diagnóstico para um novo problema deste veículo.
open-problem-prefix = Problema:
open-problem-resolve-notes = Observações (opcional)
open-problem-resolve-save = Salvar solução
open-problem-resolution = Solução:
open-problem-untitled = (sem descrição)
open-problem-no-diags = Nenhum diagnóstico ainda.
open-diag-untitled = Diagnóstico
open-diag-no-conclusion = Nenhuma conclusão registrada
open-diag-expand = mostrar mais
open-diag-collapse = mostrar menos
open-diag-scanner = Scanner:
open-diag-delete-confirm = Excluir este diagnóstico?
open-diag-delete = Excluir
open-diag-deleted = Diagnóstico excluído.
open-diag-delete-failed = Não foi possível excluir o diagnóstico.
garage-sort-label = Ordenar veículos por
garage-sort-updated = Última atualização
garage-sort-created = Data de inclusão
garage-sort-plate = Placa
garage-dir-label = Ordem
garage-dir-asc = Crescente
garage-dir-desc = Decrescente
problem-sort-label = Ordenar problemas por
problem-sort-created = Data de inclusão
problem-sort-updated = Última atualização
problem-status-open = ● Em aberto
problem-status-resolved = ✓ Resolvido
rel-date-today = hoje
rel-date-yesterday = ontem
rel-date-days = há %n% dias
rel-time-at = às
edit-vehicle-title = Alterar dados do veículo
edit-vehicle-note = A placa identifica o veículo; toda alteração fica registrada.
edit-vehicle-plate-taken = Outro veículo já usa esta placa.
edit-vehicle-saved = Dados do veículo alterados.
case-edit-failed = Não foi possível salvar a alteração: { $error }
case-edit-not-queued = A alteração foi salva neste computador, mas não pôde ser enviada para a fila da nuvem: { $error }

# Modo de armazenamento

case-storage-label = Armazenamento dos diagnósticos
case-storage-cloud = Este computador + nuvem
case-storage-local = Somente este computador
case-storage-local-note = Seus diagnósticos ficam só neste computador, sem cópia em nenhum outro lugar. Exporte seus dados de vez em quando para ter um backup.
local-mode-remote-case-body = Este diagnóstico está salvo na nuvem. Com o armazenamento em "Somente este computador", ele não pode ser alterado. Mude para "Este computador + nuvem" nas Configurações para editá-lo.
local-mode-remote-problem-body = Este problema está salvo na nuvem. Com o armazenamento em "Somente este computador", sua reclamação e seu status não podem ser alterados. Mude para "Este computador + nuvem" nas Configurações para alterá-los.
local-mode-remote-vehicle-body = Este veículo está salvo na nuvem. Com o armazenamento em "Somente este computador", seus dados não podem ser alterados. Mude para "Este computador + nuvem" nas Configurações para alterá-los.
local-mode-resolution-not-saved = A solução não foi salva: este problema está na nuvem, e o armazenamento agora está em "Somente este computador". Suas observações continuam aqui; mude para "Este computador + nuvem" nas Configurações para salvá-las.
local-mode-status-not-saved = O status do problema não foi alterado: este problema está na nuvem, e o armazenamento agora está em "Somente este computador".
local-mode-label-not-saved = A reclamação não foi salva: este problema está na nuvem, e o armazenamento agora está em "Somente este computador". O que você digitou continua aqui; mude para "Este computador + nuvem" nas Configurações para salvá-lo.
local-mode-vehicle-not-saved = Os dados do veículo não foram salvos: este veículo está na nuvem, e o armazenamento agora está em "Somente este computador". O que você digitou continua aqui; mude para "Este computador + nuvem" nas Configurações para salvá-lo.
local-mode-diagnostic-not-saved = As alterações do diagnóstico não foram salvas: este diagnóstico está na nuvem, e o armazenamento agora está em "Somente este computador". O que você digitou continua aqui; mude para "Este computador + nuvem" nas Configurações para salvá-lo.
storage-choice-title = Onde seus diagnósticos devem ficar guardados?
storage-choice-cloud-desc = Cópia segura na nuvem: acesso pelo portal, recuperação se o PC der problema, uso em outras máquinas.
storage-choice-local-desc = Nada sai desta máquina e nada volta. Sem portal, sem outras máquinas, sem cópia do nosso lado: trocar de computador, reinstalar o sistema operacional ou perder a pasta de dados do Quorvalen leva o histórico junto. Exportar seus dados de vez em quando, nas Configurações, é a única proteção.
storage-choice-footer = Você pode mudar isso depois nas Configurações.
storage-choice-recommended = Recomendado
storage-to-local-title = Guardar só neste computador?
storage-to-local-body = Os novos diagnósticos não serão mais enviados para a nuvem. E os que já estão lá?
storage-to-local-warn = ⚠ O que fica só neste computador não tem cópia em lugar nenhum, nem com a gente: trocar de computador, reinstalar o sistema operacional ou perder a pasta de dados do Quorvalen apaga esse histórico para sempre. Exporte seus dados de vez em quando em Configurações → Meus dados.
storage-keep-in-cloud = Manter na nuvem
storage-wipe-cloud = Excluir da nuvem
storage-wipe-note = Antes de excluir, todos os diagnósticos e suas mídias serão baixados para este computador e, a partir daí, só existirão aqui.
storage-now-local = Os novos diagnósticos ficarão só neste computador.
storage-wipe-started = Excluindo seus diagnósticos da nuvem. Eles continuam neste computador.
storage-wipe-done = { $cases } diagnóstico(s) excluído(s) da nuvem. Eles continuam neste computador.
storage-wipe-none = Não havia diagnósticos na nuvem para excluir.
storage-wipe-later = Algumas exclusões serão concluídas na próxima conexão.
storage-wipe-kept = { $count } diagnóstico(s) não puderam ser preparados e continuam na nuvem. Mude o modo de armazenamento de novo para tentar outra vez.
storage-wipe-error = A exclusão na nuvem pode não ter terminado. Mude o modo de armazenamento de novo para tentar outra vez.
storage-choice-not-applied = Sua escolha de armazenamento não foi aplicada: { $error }. Escolha de novo para tentar outra vez.
storage-wipe-offline = Conecte-se à internet para excluir da nuvem. Antes, seus diagnósticos são baixados para este computador.
storage-to-cloud-title = Voltar a sincronizar com a nuvem?
storage-to-cloud-body = Os novos diagnósticos serão salvos na nuvem. Enviar também os que estão só neste computador?
storage-send-all = Enviar tudo
storage-only-new = Só os novos
storage-now-cloud = Os novos diagnósticos serão sincronizados com a nuvem.
storage-promote-started = Enviando seu histórico local para a nuvem…
storage-promote-done = { $cases } diagnóstico(s) e { $media } arquivo(s) de mídia na fila para a nuvem. O envio continua em segundo plano.
storage-promote-none = Nada para enviar: seu histórico já está na nuvem.
storage-promote-failed = { $count } diagnóstico(s) não puderam entrar na fila e continuam só neste computador. Mude o modo de armazenamento de novo para tentar outra vez.
storage-promote-unverified = { $count } diagnóstico(s) não puderam ser conferidos com o servidor e não foram enviados. Verifique sua conexão e mude o modo de armazenamento de novo.
storage-promote-blocked = Exclusões na nuvem de uma troca de modo anterior ainda aguardam sincronização. Nada foi enviado. Conecte-se à internet, aguarde um pouco e mude o modo de armazenamento de novo.
storage-promote-error = Não foi possível concluir o envio do seu histórico local. Mude o modo de armazenamento de novo para tentar outra vez.
storage-hydrate-title = Excluir da nuvem
storage-hydrate-body = Baixando seus diagnósticos para este computador… { $done } de { $total }
storage-hydrate-canceling = Cancelando…
storage-hydrate-canceled = Cancelado. Nada foi excluído da nuvem.
storage-hydrate-failed = Não foi possível baixar tudo. Nada foi excluído da nuvem. Verifique sua conexão e tente novamente.
storage-hydrate-flushing = Sincronizando alterações pendentes…
storage-hydrate-pending = Algumas alterações ainda aguardam sincronização. Conecte-se à internet e tente novamente. Nada foi excluído da nuvem.

# Backup e chave dos dados

backup-label = Backup
backup-export-button = Exportar meus dados…
backup-import-button = Importar meus dados…
backup-note = O pacote guarda todos os diagnósticos com suas fotos e vídeos. Guarde-o em um lugar seguro: é com ele que você recupera o histórico se este computador falhar.
backup-file-filter = Pacote do Quorvalen (.zip)
backup-export-title = Exportar meus dados
backup-export-warning = A exportação contém as fotos, os vídeos e as placas em formato aberto. Qualquer pessoa com acesso à pasta consegue abri-los.
backup-export-destination-note = Prefira uma pasta que fique neste computador ou um pendrive. Uma pasta sincronizada (Dropbox, Google Drive, Nextcloud) envia o pacote para a nuvem sem proteção.
backup-export-confirm = Escolher onde salvar
backup-exporting-title = Exportando seus dados
backup-importing-title = Importando seus dados
backup-progress = { $done } de { $total }
backup-canceling = Cancelando…
backup-canceled = Cancelado.
backup-export-done = Pronto: { $cases } diagnóstico(s) e { $media } arquivo(s) de mídia exportados.
backup-export-media-missing = { $count } foto(s)/vídeo(s) não estavam neste computador e ficaram de fora. Abra esses diagnósticos com a nuvem ativa e exporte de novo.
backup-export-cases-unreadable = { $count } diagnóstico(s) não puderam ser lidos neste computador e ficaram de fora do pacote.
backup-import-title = Importar meus dados
backup-import-existing = Este computador já tem diagnósticos. Juntar o pacote com o que já está aqui ou substituir os dados atuais pelo pacote?
backup-import-merge = Juntar
backup-import-replace = Substituir dados atuais
backup-replace-title = Substituir os dados atuais?
backup-replace-body = Os diagnósticos e mídias deste computador serão apagados antes da importação. O que estiver salvo só aqui não poderá ser recuperado.
backup-replace-cloud-note = A cópia na nuvem não é alterada, só os dados deste computador.
backup-replace-confirm = Sim, substituir
backup-import-done = Pronto: { $cases } diagnóstico(s) e { $media } arquivo(s) de mídia importados.
backup-import-skipped = { $count } diagnóstico(s) já estavam aqui e foram mantidos como estavam.
backup-import-media-failed = { $count } arquivo(s) de mídia não puderam ser gravados. Verifique o espaço livre no disco.
backup-not-a-package = Este arquivo não é um pacote do Quorvalen. Escolha o .zip criado por "Exportar meus dados".
backup-too-new = Este pacote foi criado por uma versão mais nova do Quorvalen. Atualize o programa e tente novamente.
backup-failed = Não foi possível concluir a operação. Verifique o espaço livre no disco e as permissões da pasta.
backup-import-cases-failed = { $count } diagnóstico(s) não puderam ser gravados. Verifique o espaço livre no disco.
backup-import-ids-refused = { $count } diagnóstico(s) têm um identificador que o app não consegue guardar nem sincronizar (vazio, com caracteres de controle ou longo demais) e ficaram de fora.
backup-canceled-after-wipe = A importação parou depois que os dados atuais já tinham sido apagados. Importe o mesmo pacote de novo para concluir.
backup-replace-pending-sync = Algumas alterações ainda aguardam sincronização com a nuvem. Conecte-se à internet e deixe a sincronização terminar antes de substituir os dados; caso contrário, elas voltariam depois da importação. Nada foi apagado.
backup-import-queued-upload = { $count } diagnóstico(s) restaurados serão enviados para a nuvem, porque este computador está no modo "Este computador + nuvem", a menos que a nuvem já os tenha como foram restaurados ou em uma versão mais nova.
cases-key-reset-title = Não foi possível abrir os dados guardados neste computador
cases-key-reset-body-local = O Quorvalen não conseguiu abrir os diagnósticos guardados neste computador. Isso acontece quando o sistema operacional é reinstalado ou o chaveiro dele é redefinido, quando a pasta de dados do programa é restaurada em outra conta de usuário ou quando esses arquivos estão danificados.
    O armazenamento estava em "Somente este computador", então não havia outra cópia: esse histórico foi removido e não pode ser recuperado, nem por nós.
    De agora em diante, use "Exportar meus dados" nas Configurações de vez em quando. O pacote .zip abre em qualquer computador e é ele que permite trazer o histórico de volta se isso acontecer de novo.
cases-key-reset-body-cloud = O Quorvalen não conseguiu abrir os diagnósticos guardados neste computador. Isso acontece quando o sistema operacional é reinstalado ou o chaveiro dele é redefinido, quando a pasta de dados do programa é restaurada em outra conta de usuário ou quando esses arquivos estão danificados.
    Seus diagnósticos na nuvem estão seguros e voltam sozinhos conforme você abre cada um. Só se perdeu o que ainda não tinha sido enviado.
cases-key-reset-ok = Entendi

# Atualizações e avisos

update-available-title = Nova versão disponível ({ $version })
update-now = Atualizar agora
update-later = Depois
update-details-link = O que há de novo
update-mandatory-body = Esta atualização é obrigatória para continuar usando o Quorvalen.
update-notes-since = Novidades desde a sua versão
update-downloading = Baixando
update-installing = Instalando a atualização…
update-checking = Procurando atualizações…
update-check-now = Procurar atualizações
update-up-to-date = Você já tem a versão mais recente.
# A parte entre [colchetes] vira o link para a página de download: mantenha exatamente um par [ ].
update-failed-body = A atualização automática falhou. [Clique aqui] para baixar a nova versão do Quorvalen no site, ou tente novamente mais tarde.
update-reconnecting = Reconectando… (tentativa { $attempt } de { $total })
announcement-cta-default = Saiba mais
announcement-close = Fechar
