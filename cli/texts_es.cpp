// The console tool's Spanish texts.
#include "cli/texts.h"

namespace qm {

// A const object at namespace scope has internal linkage in C++ by default, so this extern
// declaration is what makes kSpanishTexts visible to other translation units; the definition below
// takes its linkage from it.
extern const CliTexts kSpanishTexts;
// The designated initializers must follow the declaration order of CliTexts's members, or the
// build fails. %1, %2 and %3 are numbered slots filled in elsewhere, and a text may repeat one:
// left_loaded uses %1 and %2 twice each, so every occurrence must be replaced. Some fragments only
// work when joined to other text. usage_windows_backup and usage_offline_backup are whole indented
// lines ending in a newline, which fits the %2 slot at a line start in usage. usage_windows_status
// starts with a space, fitting %3 after [--verbose]. resaved_hint starts with "; " and
// remedy_backup with a space, so each is appended to another message.
const CliTexts kSpanishTexts = {
    .usage =
        "quillmar-cli %1: muestra y elimina las directivas del registro que\n"
        "deshabilitan funciones de Windows, con copia de seguridad y deshacer.\n"
        "\n"
        "  quillmar-cli status [FUNCIÓN...] [--user QUIÉN] [--verbose]%3\n"
        "                      [--report ARCHIVO.html] [--json] [--lang es|en]\n"
        "      Cada función en una línea por usuario, y debajo lo que la deshabilita (con\n"
        "      --verbose cada ubicación conocida: si el valor existe, su tipo y sus\n"
        "      datos, y si deshabilita la función). Se marca lo que una reparación\n"
        "      anterior eliminó y ha vuelto. Su código de salida juzga las funciones\n"
        "      nombradas (las 12 si no se nombra ninguna), como fix las arreglaría con\n"
        "      las mismas palabras.\n"
        "  quillmar-cli fix [FUNCIÓN...] [--deep] [--backup ARCHIVO | --no-backup]\n"
        "                   [--dry-run] [--settle SEGUNDOS] [--user QUIÉN]\n"
        "                   [--log ARCHIVO] [--restart-code] [--report ARCHIVO.html]\n"
        "                   [--json] [--lang es|en]\n"
        "      Elimina los valores que elimina la ventana de Quillmar para esas funciones\n"
        "      (las 12 si no se nombra ninguna); --deep elimina también sus otras\n"
        "      ubicaciones conocidas, lo demás que impide iniciar sus programas y sus\n"
        "      entradas en los archivos locales de directiva de grupo. Antes de cambiar\n"
        "      nada escribe una copia de los valores que va a cambiar (y una copia de\n"
        "      cada archivo de directiva de grupo a su lado).\n"
        "%2      --dry-run solo dice lo que haría. Después espera SEGUNDOS (3; 0 no espera)\n"
        "      y vuelve a mirar si algo se ha vuelto a escribir. --restart-code sale con\n"
        "      3010 en vez de 0 cuando un cambio solo se aplica al reiniciar.\n"
        "  quillmar-cli undo ARCHIVO [--user QUIÉN] [--log ARCHIVO] [--json]\n"
        "                    [--lang es|en]\n"
        "      Restaura los valores (y archivos de directiva de grupo) de una copia\n"
        "      escrita por fix.\n"
        "  quillmar-cli report ARCHIVO.json... [--csv] [--lang es|en]\n"
        "      Reúne en una tabla con totales las salidas de status --json o fix --json\n"
        "      de muchos equipos: una página HTML, o CSV con --csv; una fila por equipo,\n"
        "      usuario, función y lugar. Sale con 2 si algún archivo no se pudo incluir\n"
        "      (se nombra; los demás se incluyen).\n"
        "  quillmar-cli --help | --version\n"
        "\n"
        "FUNCIÓN es un número 1-12 o uno de: taskmgr regedit run folderoptions taskbar\n"
        "shutdown controlpanel cmd systemrestore addremove windowsupdate filemenu; el\n"
        "resto de un bloqueo está en los grupos 13-18: shell uac defender firewall signin\n"
        "desktop; all son las 12 y todos los grupos (en un equipo de un dominio o con\n"
        "administración de dispositivos, uac, defender, firewall y desktop solo si se\n"
        "nombran). También las palabras associations (toda asociación de archivos\n"
        "cambiada vuelve a la de Windows, también las que no bloquean ninguna función,\n"
        "como archivos .bat que se abren en el Bloc de notas) y exclusions (las\n"
        "exclusiones de Seguridad de Windows).\n"
        "QUIÉN es current (la cuenta con la que se ejecuta), all (cada persona con un\n"
        "perfil en el equipo), el nombre de un perfil o un SID.\n"
        "--log ARCHIVO añade una línea por cambio al final de ARCHIVO.\n"
        "--report ARCHIVO.html escribe además una página de la ejecución para el dueño\n"
        "del equipo (HTML autónomo: por función y usuario antes y después, qué se cambió,\n"
        "la copia de seguridad, los avisos).\n"
        "La última línea de la salida resume la ejecución para las herramientas de\n"
        "gestión: \"Quillmar: ...\".\n"
        "\n"
        "Código de salida:\n"
        "  0  status: ninguna función deshabilitada; fix: todo lo pedido quedó limpio;\n"
        "     undo: todos los valores restaurados.\n"
        "  1  status: alguna función deshabilitada (o puede estarlo); fix: hecho, pero\n"
        "     una función pedida sigue deshabilitada por ubicaciones que no eliminó (dice\n"
        "     la orden que las elimina).\n"
        "  2  algo falló, no se pudo leer o se rechazó (el mensaje dice qué).\n"
        "  3  fix: eliminado, pero algo volvió a escribir un valor en SEGUNDOS.\n"
        "  3010  fix --restart-code: hecho; un reinicio lo completa.\n",
    .usage_windows_backup =
        "      Por omisión la copia es un archivo .reg nuevo con fecha en su carpeta\n"
        "      Documentos.\n",
    .usage_windows_end =
        "Sin --user, QUIÉN es current (all si la herramienta se ejecuta como SYSTEM).\n"
        "Cada fix y undo escribe su última línea en el registro de eventos de Aplicación\n"
        "(origen Quillmar); status, con --event-log.\n"
        "Los valores de HKEY_LOCAL_MACHINE requieren un administrador.\n",
    .usage_offline_backup =
        "      Nombre la copia con --backup ARCHIVO, en otro disco que este Windows.\n",
    .usage_offline_end =
        "\n"
        "Windows sin conexión (esta versión para Linux solo trabaja sobre uno):\n"
        "  --offline MONTAJE  la partición de Windows montada con escritura en MONTAJE\n"
        "                     (por ejemplo con ntfs-3g): la carpeta que contiene Windows,\n"
        "                     no la carpeta Windows misma. Se leen y cambian su subárbol\n"
        "                     SOFTWARE y los archivos NTUSER.DAT y UsrClass.dat de sus\n"
        "                     usuarios. Sin --user, QUIÉN es all: nadie ha iniciado\n"
        "                     sesión.\n"
        "  --force            ARRIESGADO: abre también los subárboles que Windows no\n"
        "                     cerró bien (un bloqueo, una hibernación o un apagado con\n"
        "                     inicio rápido) y escribe en un Windows hibernado; se\n"
        "                     pierden los cambios que Windows aún no había guardado en\n"
        "                     ellos, o los que se escriben ahora. Mejor: inicie ese\n"
        "                     Windows una vez y apáguelo por completo.\n"
        "Desmonte la partición (umount MONTAJE) antes de volver a iniciar ese Windows.\n",
    .disabled = "DESHABILITADO",
    .not_disabled = "no deshabilitado",
    .may_be_disabled = "puede estar deshabilitado (un valor de tipo inusual)",
    .not_present = "no existe",
    .disables = "deshabilita",
    .does_not_disable = "no deshabilita",
    .unusual = "tipo inusual, puede deshabilitar",
    .preference = "una preferencia, no una restricción",
    .window_value = "ventana",
    .read_failed = "no se pudo leer: %1",
    .summary_disabled = "%1 de 12 funciones están deshabilitadas.",
    .summary_clear = "Ninguna función está deshabilitada.",
    .group_policy =
        "Aviso: este equipo pertenece al dominio %1. La directiva de grupo puede volver a escribir "
        "los valores de las claves de directivas en su próxima actualización.",
    .outcome_cleared = "eliminado",
    .outcome_not_there = "no existía",
    .outcome_needs_admin = "requiere administrador",
    .outcome_failed = "falló: %1",
    .outcome_would_clear = "se eliminaría",
    .outcome_restored = "restaurado",
    .outcome_replaced = "reemplazado: era %1",
    .outcome_denied = "los permisos de la clave lo impiden",
    .backup_written = "Copia de seguridad: %1",
    .backup_program_data =
        "La carpeta Documentos está dentro de la carpeta de Windows (el perfil de una cuenta del "
        "sistema): la copia va a %1.",
    .no_backup = "No se escribió copia de seguridad (--no-backup).",
    .dry_run = "Simulación: no se cambió nada.",
    .fix_done = "Todo lo pedido quedó limpio. Reinicie el equipo para que Windows lo aplique.",
    .fix_incomplete = "Algunos valores no se pudieron eliminar (ver arriba).",
    .undo_done = "Se restauraron todos los valores de la copia.",
    .undo_incomplete = "Algunos valores no se pudieron restaurar (ver arriba).",
    .unknown_command = "orden desconocida \"%1\" (pruebe --help)",
    .unknown_option = "opción desconocida \"%1\" (pruebe --help)",
    .missing_argument = "%1 necesita un valor",
    .unknown_feature =
        "función desconocida \"%1\": indique un número 1-18 o un nombre corto (ver --help)",
    .bad_language = "idioma desconocido \"%1\": use es o en",
    .bad_settle = "--settle admite segundos enteros de 0 a 3600, no \"%1\"",
    .backup_conflict = "--backup y --no-backup se excluyen",
    .backup_exists =
        "%1 ya existe, y una copia nunca reemplaza un archivo: indique un archivo nuevo con "
        "--backup, u omita --backup para una copia nueva con fecha. No se cambió nada.",
    .backup_failed = "no se pudo escribir la copia de seguridad (%1). No se cambió nada.",
    .no_documents =
        "no se encontró la carpeta Documentos; indique un archivo con --backup ARCHIVO. No se "
        "cambió nada.",
    .undo_needs_file = "undo necesita el archivo de copia que restaurar",
    .undo_one_file = "undo admite un archivo de copia cada vez; se dieron %1",
    .undo_empty = "La copia no contiene nada que restaurar: no se cambió nada.",
    .undo_none_chosen =
        "Ningún valor de la copia pertenece a los usuarios elegidos con --user: no se restauró "
        "nada.",
    .resaved_hint =
        "; parece una copia que un editor volvió a guardar (como REGEDIT4 o UTF-8): undo admite el "
        "archivo tal como lo escribió fix, en UTF-16 (regedit /s ARCHIVO sí importa este)",
    .backup_is_folder =
        "%1 es una carpeta: indique un archivo dentro de ella con --backup (por ejemplo %2). No se "
        "cambió nada.",
    .dry_run_no_backup = "Simulación: no se escribió ninguna copia.",
    .hive_not_reached = "no se pudo cargar su archivo de registro",
    .hive_offline = "su archivo de registro",
    .no_profile = "sin perfil en este equipo",
    .not_our_file =
        "%1 no es una copia escrita por quillmar-cli (línea %2: %3). No se cambió nada.",
    .problem_not_unicode = "no es texto UTF-16 con marca de orden de bytes",
    .problem_no_header = "falta el encabezado \"Windows Registry Editor Version 5.00\"",
    .problem_bad_key = "no es una clave de HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE ni HKEY_USERS",
    .problem_deletion = "borra datos del registro",
    .problem_outside_key = "un valor antes de la primera clave",
    .problem_bad_line = "una línea que no es clave ni valor",
    .problem_bad_data = "datos ilegibles",
    .problem_duplicate = "el mismo valor dos veces",
    .problem_too_large = "mayor de 16 MiB",
    .undo_unsupported =
        "%1 contiene %2 como %3, que undo no escribe (tipos 0-5, 7 y 11 de 1 MiB como mucho). "
        "No se cambió nada.",
    .out_of_memory = "no hay memoria suficiente: la ejecución se detuvo ahí.",
    .came_back = "volvió (probablemente lo escribe %1)",
    .writer_program = "un programa que sigue en marcha",
    .writer_policy = "la directiva de grupo del dominio %1",
    .fix_came_back =
        "Algunos valores volvieron después de eliminarlos: algo los vuelve a escribir (ver "
        "arriba). Búsquelo y deténgalo, y ejecute fix de nuevo.",
    .still_disabled_heading = "Siguen deshabilitadas, por lugares que esta corrección no limpió:",
    .still_disabled_remedy = "Para limpiarlos también: %1",
    .fix_still_disabled =
        "Lo pedido está hecho, pero las funciones de arriba siguen deshabilitadas (código de "
        "salida 1).",
    .log_failed = "no se pudo escribir el registro de cambios (%1)",
    .nothing_changed = "No se cambió nada.",
    .machine_section = "Valores de todo el equipo (todos los usuarios):",
    .user_section = "Usuario %1 (%2, %3):",
    .hive_loaded = "con sesión iniciada",
    .hive_file = "su archivo de registro cargado para esta ejecución",
    .user_unreachable = "no se pudo alcanzar: %1",
    .left_loaded =
        "no se pudo descargar %1 (%2): %3. Hasta que se descargue, %2 no puede iniciar sesión: "
        "ejecute reg unload \"%1\" desde un símbolo del sistema de administrador, o reinicie el "
        "equipo.",
    .console_warning =
        "Aviso: esto se ejecuta como %1, pero %2 ha iniciado sesión en la consola: su propia "
        "configuración no es la que se muestra aquí. Use --user NOMBRE (o --user all) para "
        "alcanzarla.",
    .user_problem = "--user %1: %2",
    .no_profile_for = "no hay perfil de %1 en este equipo",
    .not_chosen = "se deja como está: no se eligió con --user",
    .blockers_heading = "También impiden que los programas se inicien:",
    .kind_debugger = "depurador secuestrado",
    .kind_disallow_run = "entrada de DisallowRun",
    .kind_restrict_run = "RestrictRun (solo se inician los programas de la lista)",
    .kind_association = "cómo se abren los programas",
    .kind_user_association = "cambio por usuario de cómo se abren los programas",
    .will_delete = "fix --deep lo elimina",
    .will_repair = "fix --deep escribe el valor propio de Windows",
    .kept = "se conserva",
    .outside_locations =
        "%1 nombra %2, que no es una de las ubicaciones conocidas. No se cambió nada.",
    .registry_failed = "no se pudo abrir el registro: %1",
    .pol_set_by = "lo fija el archivo local de directiva de grupo %1",
    .pol_heading = "Archivos locales de directiva de grupo:",
    .pol_file_problem = "archivo local de directiva de grupo %1: %2; se deja como está",
    .pol_damaged = "dañado en el byte %1: %2",
    .pol_bad_header =
        "no es un archivo de registro de directiva de grupo (falta el encabezado \"PReg\" "
        "versión 1)",
    .pol_truncated = "el archivo termina dentro de una entrada",
    .pol_size_past_end = "el tamaño de una entrada pasa del final del archivo",
    .pol_missing_separator = "falta un '[', ';' o ']'",
    .pol_removed = "se quitaron las entradas de abajo (el original se copió en %1)",
    .pol_would_remove = "se quitarían las entradas de abajo",
    .pol_needs_backup =
        "se deja como está: fix solo cambia un archivo de directiva de grupo con una copia de "
        "él junto a la copia de seguridad (ejecute sin --no-backup)",
    .pol_failed = "falló: %1; se deja como está",
    .pol_copy_failed = "no se pudo escribir la copia %1 (%2). No se cambió nada.",
    .pol_copy_exists =
        "%1 ya existe; la copia de un archivo de directiva de grupo va a un archivo nuevo. No se "
        "cambió nada.",
    .pol_restored = "restaurado desde %1",
    .pol_copy_damaged = "%1 no es un archivo de directiva de grupo válido (%2); se deja como está",
    .pol_bad_record =
        "%1 tiene un registro de archivo de directiva de grupo que undo no admite: \"%2\". No se "
        "cambió nada.",
    .writer_local_policy = "el archivo local de directiva de grupo %1",
    .temporary_profile =
        "Windows inicia la sesión de esta persona con un perfil temporal; su propio perfil es %1",
    .no_people =
        "Ninguna persona tiene perfil en este equipo (su lista de perfiles está dañada o solo "
        "tiene cuentas de servicio): solo se trataron los valores de todo el equipo.",
    .left_out_heading = "Perfiles no revisados:",
    .left_out_not_a_sid = "su nombre no es un SID",
    .left_out_backup_copy = "una copia antigua del perfil del mismo SID",
    .left_out_temporary =
        "un perfil temporal que Windows da a esta persona; se revisa en su lugar su propio perfil "
        "(<SID>.bak)",
    .left_out_unreadable = "no se pudo leer su carpeta: %1",
    .left_out_no_folder = "no indica ninguna carpeta de perfil",
    .left_out_folder_not_text = "su carpeta no es texto",
    .left_out_folder_too_long = "su carpeta es más larga que cualquier ruta de Windows",
    .left_out_folder_not_a_path = "su carpeta contiene caracteres de control",
    .left_out_service = "una cuenta de servicio (indíquela con --user para revisarla)",
    .pol_for_administrators = "para todos los administradores",
    .pol_for_non_administrators = "para todos los usuarios que no son administradores",
    .hibernated_signature =
        "Este Windows está hibernado, o se apagó con el inicio rápido activado: %1 empieza por "
        "\"%2\".",
    .hibernated_unreadable =
        "No se puede saber si este Windows está hibernado: no se pudo leer %1 (%2).",
    .hibernated_refused =
        "%1 Sus colmenas del registro forman parte de la sesión guardada: un cambio escrito "
        "ahora se pierde, o daña la colmena, cuando Windows la reanuda. No se cambió nada. "
        "Inicie ese Windows y apáguelo por completo (shutdown /s /t 0, o mantenga pulsada Mayús "
        "mientras elige Apagar) y vuelva a ejecutar esto. Si esa sesión no se puede reanudar, "
        "montar la partición con la opción remove_hiberfile de ntfs-3g la descarta. --force "
        "escribe de todos modos (arriesgado).",
    .hibernated_note =
        "%1 Leer no entraña riesgo; fix y undo no escribirán hasta que se apague por completo.",
    .hibernated_forced = "%1 Se escribió de todos modos, como pidió --force.",
    .not_blocking = "cambiado, no bloquea ninguna función",
    .not_blocking_fix = "se deja como está (fix associations lo restablece)",
    .pol_came_back = "volvió a tener entradas que deshabilitan (probablemente las escribe %1)",
    .offline_needs_mount =
        "--offline necesita la carpeta donde está montada la partición de Windows",
    .offline_only =
        "Esta versión de quillmar-cli solo trabaja sobre un Windows sin conexión: añada --offline "
        "MONTAJE, la carpeta donde está montada su partición.",
    .offline_no_folder =
        "%1 no existe (%2). Monte primero la partición de Windows (por ejemplo: mount -t ntfs-3g "
        "/dev/sda3 %1) e indique la carpeta donde está montada.",
    .offline_not_a_folder =
        "%1 no es una carpeta: indique la carpeta donde está montada la partición de Windows.",
    .offline_windows_folder =
        "%1 es la propia carpeta Windows: indique la carpeta donde está montada la partición, la "
        "que la contiene (%2).",
    .offline_no_windows =
        "No hay ninguna instalación de Windows en %1: no tiene ninguna carpeta llamada Windows. "
        "¿Es la partición correcta?",
    .offline_no_software =
        "Este Windows no tiene subárbol SOFTWARE: %1 no existe o no es un archivo. La partición "
        "puede estar dañada, o no es una instalación completa.",
    .offline_software_unreadable = "No se encuentra el subárbol SOFTWARE de este Windows (%1): %2.",
    .offline_read_only =
        "La partición de Windows está montada solo para lectura (%1), así que no se puede cambiar "
        "nada. Si Windows se hibernó o se apagó con el inicio rápido activado, el controlador "
        "NTFS la monta solo para lectura: inicie Windows, desactive el inicio rápido y apáguelo "
        "por completo (shutdown /s /t 0), y luego monte la partición con escritura. Si no, "
        "móntela con escritura (mount -o remount,rw).",
    .offline_cannot_check = "No se puede comprobar si se puede escribir en %1: %2.",
    .offline_cannot_write = "No se puede escribir en %1: %2.",
    .offline_forced =
        "Abierto con --force aunque Windows no lo había cerrado bien: %1. Falta aquí lo que "
        "Windows aún no había escrito en él.",
    .offline_unmount = "Desmonte la partición (umount %1) antes de volver a iniciar ese Windows.",
    .backup_on_partition =
        "La copia %1 está en la partición de Windows que se repara (%2): cópiela también a otro "
        "disco.",
    .another_run =
        "otro quillmar-cli está trabajando en este Windows y no terminó en %1 segundos; no se "
        "hizo nada. Vuelva a ejecutar esto cuando haya terminado.",
    .still_every_feature = "Todas las funciones pedidas",
    .file_cannot_read = "No se puede leer",
    .file_cannot_write = "No se puede escribir",
    .file_cannot_replace = "No se puede reemplazar",
    .file_cannot_create = "No se puede crear",
    .not_undoable =
        "contiene %1 de %2 bytes, que undo no podría restaurar (tipos 0-5, 7 y 11 de 1 MiB como "
        "mucho): se deja como está; bórrelo con regedit si debe desaparecer",
    .outcome_written_back = "restablecido al valor propio de Windows",
    .outcome_left = "se deja como está: no bloquea nada",
    .outcome_would_write_back = "se restablecería al valor propio de Windows",
    .managed_domain = "unido al dominio %1",
    .managed_enrolled = "inscrito en la administración de dispositivos (%1)",
    .managed_warning =
        "Advertencia: este equipo está %1. Un administrador puede establecer %2 por directiva "
        "a propósito: solo se cambian si se nombran (quillmar-cli fix NOMBRE).",
    .finish_restart = "Reinicie Windows para terminar: estos cambios se aplican entonces: %1",
    .finish_sign_out =
        "Cierre la sesión y vuelva a iniciarla para terminar: estos cambios se aplican entonces: "
        "%1",
    .not_judged = "no se cuenta (nómbrelo para contarlo)",
    .kind_exclusion = "Exclusión de Seguridad de Windows",
    .summary_judged = "%1 de las %2 funciones y grupos consultados están deshabilitados.",
    .summary_named = "%1 cambio(s) nombrados en la línea por hacer (asociaciones, exclusiones).",
    .sum_disabled_one = "1 función deshabilitada",
    .sum_disabled_many = "%1 funciones deshabilitadas",
    .sum_none_disabled = "ninguna función deshabilitada (%1 comprobadas)",
    .sum_for_everyone = "para todos los usuarios",
    .sum_for_user = "para 1 usuario",
    .sum_for_users = "para %1 usuarios",
    .sum_for_account = "para esta cuenta",
    .sum_back = "de vuelta tras una reparación: %1",
    .sum_errors = "algo no se pudo leer o alcanzar (véase arriba)",
    .sum_cleared_one = "1 función limpiada",
    .sum_cleared_many = "%1 funciones limpiadas",
    .sum_nothing_to_clear = "nada que limpiar (%1 comprobadas)",
    .sum_would_clear = "prueba, nada cambiado: se limpiarían %1",
    .sum_features_one = "1 función",
    .sum_features_many = "%1 funciones",
    .sum_backup = "copia %1",
    .sum_still = "siguen deshabilitadas: %1",
    .sum_written_back = "se vuelven a escribir: %1",
    .sum_changes_failed = "%1 cambio(s) fallaron",
    .sum_restart = "hay que reiniciar",
    .sum_sign_out = "hay que cerrar sesión",
    .sum_failed = "error: %1",
    .sum_restored = "%1 valor(es) restaurados desde %2",
    .sum_restore_failed = "%1 fallaron",
    .system_takes_all =
        "Se ejecuta como SYSTEM sin --user: se comprueba a cada persona con un perfil (--user "
        "all).",
    .back_since = "de vuelta: se limpió el %1 y %2 vez/veces después (probablemente lo escribe %3)",
    .back_since_one = "de vuelta: se limpió el %1 (probablemente lo escribe %2)",
    .back_remedy =
        "Algo vuelve a poner lo que una reparación limpió: busque el programa en las tareas "
        "programadas (taskschd.msc), las claves Run (HKLM y HKCU\\Software\\Microsoft\\"
        "Windows\\CurrentVersion\\Run) y los servicios, quítelo y vuelva a ejecutar fix.",
    .history_unreadable = "No se pudo leer el historial de reparaciones anteriores: %1",
    .history_failed =
        "No se pudo escribir el historial de reparaciones (status no sabrá de esta "
        "reparación): %1",
    .report_needs_files =
        "report necesita uno o más archivos escritos por status --json o fix --json",
    .report_not_merged = "%1 no se ha incluido: %2",
    .report_some_not_merged = "%1 de %2 archivos no se han incluido.",
    .report_not_ours = "no es la salida JSON de quillmar-cli status o fix",
    .report_not_json = "no es JSON (el error está en el byte %1)",
    .report_too_deep =
        "no es JSON como lo escribe quillmar-cli: está anidado a demasiada profundidad",
    .report_too_large = "ocupa más de %1 MiB",
    .report_run_failed = "la ejecución en ese equipo falló: %1",
    .report_shape_missing = "falta %1",
    .report_shape_type = "%1 debería ser de tipo %2, no %3",
    .report_shape_feature = "%1 es %2, no el número de una función (1 a 18)",
    .report_page_failed = "no se ha escrito la página del informe: %1",
    .report_page_no_run =
        "no se ha escrito la página del informe %1: la ejecución terminó antes de tener nada que "
        "informar",
    .page_title = "Informe de Quillmar",
    .page_run_heading = "Informe de Quillmar de %1",
    .page_merge_heading = "Informe de Quillmar de %1 equipos",
    .page_unknown_computer = "(equipo sin nombre)",
    .page_computer = "Equipo",
    .page_time = "Cuándo",
    .page_what = "Qué se hizo",
    .page_status = "Comprobación; no se cambió nada",
    .page_fix = "Reparación",
    .page_dry_run = "Reparación de prueba; no se cambió nada",
    .page_backup = "Copia de seguridad",
    .page_no_backup = "ninguna",
    .page_result = "Resultado",
    .page_result_clear = "Nada deshabilita las funciones comprobadas.",
    .page_result_disabled = "Hay funciones deshabilitadas.",
    .page_result_fixed = "Todo lo pedido vuelve a funcionar.",
    .page_result_still = "Algunas funciones siguen deshabilitadas.",
    .page_result_error = "Algo no se pudo leer o cambiar (ver abajo).",
    .page_result_came_back = "Algo volvió a poner valores después de eliminarlos (ver abajo).",
    .page_result_restart = "Hecho; reinicie Windows para terminar.",
    .page_features = "Funciones, por usuario",
    .page_feature = "Función",
    .page_user = "Usuario",
    .page_before = "Antes",
    .page_after = "Después",
    .page_state = "Estado",
    .page_every_user = "todos los usuarios",
    .page_works = "funciona",
    .page_disabled = "deshabilitada",
    .page_would_work = "funcionaría",
    .page_details_status = "Qué las deshabilita",
    .page_details_fix = "Qué se cambió",
    .page_place = "Lugar",
    .page_data = "Datos",
    .page_nothing = "No se encontró nada.",
    .page_no_feature = "ninguna (una asociación cambiada)",
    .page_warnings = "Avisos",
    .page_console =
        "La herramienta se ejecutó con otra cuenta distinta de la que tiene la sesión en la "
        "consola (%1): no se leyó la configuración propia de esa persona.",
    .page_managed =
        "Este equipo está %1: puede que un administrador establezca algo de esto a propósito.",
    .page_left_out = "Perfiles no comprobados: %1",
    .page_hibernated =
        "Este Windows estaba hibernado o apagado con el inicio rápido (ver la salida de la "
        "herramienta).",
    .page_still_disabled = "Siguen deshabilitadas después de la reparación: %1",
    .page_footer = "Escrito por quillmar-cli %1.",
    .page_totals = "Totales",
    .page_pcs = "Equipos",
    .page_places = "Lugares",
    .page_all_features = "Todas las funciones",
    .page_merged = "%1 archivos incluidos; %2 equipos con algo deshabilitado o cambiado.",
    .page_not_merged = "Archivos no incluidos",
    .page_run = "Ejecución",
    .page_clear_pc = "nada deshabilitado ni cambiado",
    .remedy_backup = " --backup ARCHIVO",
    .hive_cannot_read = "No se puede leer el subárbol %1: %2.",
    .hive_damaged = "El subárbol %1 está dañado: %2. Se deja como está.",
    .hive_empty = "el archivo está vacío",
    .hive_not_a_hive = "no es un subárbol del registro (no empieza por \"regf\")",
    .hive_too_short = "está cortado (solo %1 bytes)",
    .hive_bad_checksum = "la suma de comprobación de su cabecera es incorrecta",
    .hive_shorter_than_header = "está cortado (%1 bytes de los %2 que describe su cabecera)",
    .hive_unreadable = "hivex no puede leerlo (%1)",
    .hive_part_unreadable = "hivex no puede leer una parte de él (%1)",
    .hive_not_saved =
        "El subárbol %1 no se guardó por completo: Windows se detuvo mientras lo escribía (los "
        "dos números de secuencia de su cabecera difieren, %2 y %3).",
    .hive_log_newer =
        "El subárbol %1 tiene cambios en su registro de transacciones %2 que Windows aún no ha "
        "escrito en él (el número de secuencia del registro, %3, es posterior al del subárbol, "
        "%4).",
    .hive_what_to_do =
        "Inicie Windows y apáguelo por completo (desactive el inicio rápido, o ejecute shutdown "
        "/s /t 0) y vuelva a intentarlo.",
    .hive_force_hint =
        "(--force lo abre de todos modos, con el riesgo de perder lo que Windows aún no había "
        "escrito; mejor inicie ese Windows una vez y apáguelo por completo.)",
    .will_delete_named = "fix %1 lo elimina",
    .will_repair_named = "fix %1 escribe el valor propio de Windows",
    .backup_exists_offline =
        "%1 ya existe, y una copia nunca reemplaza un archivo: indique un archivo nuevo con "
        "--backup ARCHIVO, en otro disco que este Windows. No se cambió nada.",
    .no_backup_offline =
        "indique la copia con --backup ARCHIVO, en otro disco que este Windows (un Windows sin "
        "conexión no tiene una carpeta Documentos suya donde ponerla). No se cambió nada.",
    .dry_run_still_heading =
        "Seguirían deshabilitadas, por lugares que esta corrección no limpiaría:",
    .dry_run_still_disabled =
        "Simulación: no se cambió nada. Las funciones de arriba seguirían deshabilitadas (código "
        "de salida 1).",
    .fix_nothing_changed = "Todo lo pedido está limpio; no hacía falta cambiar nada.",
    .user_current_offline =
        "--user current: un Windows sin conexión no tiene usuario actual (nadie ha iniciado "
        "sesión en él). Nombre a la persona con --user NOMBRE, o use --user all.",
    .resaved_hint_offline =
        "; parece una copia que un editor volvió a guardar (como REGEDIT4 o UTF-8): undo solo "
        "admite el archivo tal como lo escribió fix, en UTF-16. Use el archivo que escribió fix "
        "si tiene una copia; si no, conviértalo en un PC con Windows (en el Bloc de notas, "
        "Guardar como con la codificación \"UTF-16 LE\" y la primera línea \"Windows Registry "
        "Editor Version 5.00\") y vuelva a ejecutar undo",
    .backup_not_needed = "No se escribió ninguna copia: esta corrección no tenía nada que cambiar.",
    .usage_windows_status = " [--event-log]",
};

}  // namespace qm
