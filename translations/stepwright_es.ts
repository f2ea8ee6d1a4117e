<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>EmbeddedBackend</name>
    <message>
        <source>it ended with exit code %1</source>
        <translation>terminó con el código de salida %1</translation>
    </message>
    <message>
        <source>The local backend could not be started (%1).</source>
        <translation>No se pudo iniciar el servidor local (%1).</translation>
    </message>
    <message>
        <source>The local backend did not start: %1</source>
        <translation>El servidor local no arrancó: %1</translation>
    </message>
    <message>
        <source>The local backend&apos;s key could not be read.</source>
        <translation>No se pudo leer la clave del servidor local.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>The update could not be checked or installed. Please try again later.</source>
        <translation>No se pudo comprobar ni instalar la actualización. Inténtalo más tarde.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>A new version of %1 is available!</source>
        <translation>¡Hay una nueva versión de %1!</translation>
    </message>
    <message>
        <source>%1 %2 is now available; you have %3. Would you like to install it now?</source>
        <translation>%1 %2 ya está disponible; tienes la %3. ¿Quieres instalarla ahora?</translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation>Notas de la versión:</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notas de la versión</translation>
    </message>
    <message>
        <source>No release notes were given for this version.</source>
        <translation>Esta versión no trae notas.</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Omitir esta versión</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Recordármelo más tarde</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Instalar actualización</translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation>¡Estás al día!</translation>
    </message>
    <message>
        <source>%1 %2 is currently the newest version available.</source>
        <translation>%1 %2 es la versión más reciente disponible.</translation>
    </message>
    <message>
        <source>Update Error!</source>
        <translation>¡Error de actualización!</translation>
    </message>
    <message>
        <source>Downloading update...</source>
        <translation>Descargando la actualización…</translation>
    </message>
</context>
<context>
    <name>sw::ExamplePrompts</name>
    <message>
        <source>Try an example:</source>
        <translation>Prueba un ejemplo:</translation>
    </message>
    <message>
        <source>Loop through records</source>
        <translation>Recorrer registros</translation>
    </message>
    <message>
        <source>Error handling</source>
        <translation>Manejo de errores</translation>
    </message>
    <message>
        <source>Find and export</source>
        <translation>Buscar y exportar</translation>
    </message>
    <message>
        <source>Dialog with choices</source>
        <translation>Diálogo con opciones</translation>
    </message>
</context>
<context>
    <name>sw::FeedbackWidget</name>
    <message>
        <source>Feedback sent. Thank you!</source>
        <translation>Feedback enviado. ¡Gracias!</translation>
    </message>
    <message>
        <source>Is the result correct?</source>
        <translation>¿Resultado correcto?</translation>
    </message>
    <message>
        <source>Correct</source>
        <translation>Correcto</translation>
    </message>
    <message>
        <source>Incorrect</source>
        <translation>Incorrecto</translation>
    </message>
    <message>
        <source>Detailed feedback earns credits.</source>
        <translation>El feedback detallado gana créditos.</translation>
    </message>
    <message>
        <source>What&apos;s the problem?</source>
        <translation>¿Qué problema tiene?</translation>
    </message>
    <message>
        <source>Empty / unfilled steps</source>
        <translation>Steps vacíos / sin rellenar</translation>
    </message>
    <message>
        <source>Invalid XML in FileMaker</source>
        <translation>XML inválido en FileMaker</translation>
    </message>
    <message>
        <source>Incorrect logic</source>
        <translation>Lógica incorrecta</translation>
    </message>
    <message>
        <source>Incomplete script</source>
        <translation>Script incompleto</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otro</translation>
    </message>
    <message>
        <source>Additional details (optional)</source>
        <translation>Detalles adicionales (opcional)</translation>
    </message>
    <message>
        <source>Submit feedback</source>
        <translation>Enviar feedback</translation>
    </message>
    <message>
        <source>Hide editor</source>
        <translation>Ocultar editor</translation>
    </message>
    <message>
        <source>Paste corrected script</source>
        <translation>Pegar script corregido</translation>
    </message>
    <message>
        <source>Corrected script:</source>
        <translation>Script corregido:</translation>
    </message>
    <message>
        <source>Pasting...</source>
        <translation>Pegando...</translation>
    </message>
    <message>
        <source>Paste from FileMaker</source>
        <translation>Pegar desde FileMaker</translation>
    </message>
    <message>
        <source>Paste the corrected script using the button above</source>
        <translation>Pega el script corregido usando el botón de arriba</translation>
    </message>
</context>
<context>
    <name>sw::GenerateScreen</name>
    <message>
        <source>Out of credits</source>
        <translation>Sin créditos</translation>
    </message>
    <message>
        <source>Your feedback reward could not be marked as seen. It may be shown again.</source>
        <translation>No se pudo marcar como vista tu recompensa por feedback. Puede que vuelva a aparecer.</translation>
    </message>
    <message>
        <source>Connect a model</source>
        <translation>Conectar un modelo</translation>
    </message>
    <message numerus="yes">
        <source>You earned %n credit(s) for your feedback.</source>
        <translation>
            <numerusform>Has ganado %n crédito por tu feedback.</numerusform>
            <numerusform>Has ganado %n créditos por tu feedback.</numerusform>
        </translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message numerus="yes">
        <source>You have %n credit(s) left.</source>
        <translation>
            <numerusform>Te queda %n crédito.</numerusform>
            <numerusform>Te quedan %n créditos.</numerusform>
        </translation>
    </message>
    <message>
        <source>Generation History</source>
        <translation>Historial de generaciones</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>Generar</translation>
    </message>
    <message>
        <source>Improve</source>
        <translation>Mejorar</translation>
    </message>
    <message>
        <source>Explain</source>
        <translation>Explicar</translation>
    </message>
    <message>
        <source>Buy More</source>
        <translation>Comprar más</translation>
    </message>
</context>
<context>
    <name>sw::GenerationDetailDialog</name>
    <message>
        <source>Prompt:</source>
        <translation>Prompt:</translation>
    </message>
    <message>
        <source>Script:</source>
        <translation>Script:</translation>
    </message>
    <message>
        <source>Explanation:</source>
        <translation>Explicación:</translation>
    </message>
    <message>
        <source>Copy as text</source>
        <translation>Copiar como texto</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Generation Details</source>
        <translation>Detalles de generación</translation>
    </message>
    <message>
        <source>XML Output:</source>
        <translation>Salida XML:</translation>
    </message>
    <message>
        <source>Copy for FileMaker</source>
        <translation>Copiar para FileMaker</translation>
    </message>
</context>
<context>
    <name>sw::HistoryItem</name>
    <message>
        <source>Steps</source>
        <translation>Pasos</translation>
    </message>
    <message>
        <source>Scripts</source>
        <translation>Scripts</translation>
    </message>
    <message>
        <source>Custom function</source>
        <translation>Función personalizada</translation>
    </message>
    <message>
        <source>Improve</source>
        <translation>Mejora</translation>
    </message>
    <message>
        <source>Explain</source>
        <translation>Explicación</translation>
    </message>
    <message>
        <source>Fix the problems found by Explain</source>
        <translation>Corregir los problemas que encontró Explicar</translation>
    </message>
    <message>
        <source>Pasted steps</source>
        <translation>Pasos pegados</translation>
    </message>
    <message>
        <source>Succeeded</source>
        <translation>Correcta</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fallida</translation>
    </message>
    <message>
        <source>Helpful</source>
        <translation>Útil</translation>
    </message>
    <message>
        <source>Not helpful</source>
        <translation>No útil</translation>
    </message>
</context>
<context>
    <name>sw::HistoryScreen</name>
    <message>
        <source>Copied!</source>
        <translation>¡Copiado!</translation>
    </message>
    <message>
        <source>Failed to copy</source>
        <translation>Error al copiar</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Generation History</source>
        <translation>Historial de generaciones</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>No generations yet. Start creating!</source>
        <translation>Sin generaciones aún. ¡Empieza a crear!</translation>
    </message>
</context>
<context>
    <name>sw::LoginScreen</name>
    <message>
        <source>This is a local account: open the reset page now.</source>
        <translation>Esta es una cuenta local: abre ahora la página para restablecer.</translation>
    </message>
    <message>
        <source>Open reset page</source>
        <translation>Abrir la página</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>No reset link was found for this address.</source>
        <translation>No se encontró ningún enlace para esta dirección.</translation>
    </message>
    <message>
        <source>Too many attempts. Please wait a few minutes.</source>
        <translation>Demasiados intentos. Espera unos minutos.</translation>
    </message>
    <message>
        <source>Email not verified. Check your inbox (or spam) for the verification link.</source>
        <translation>Email no verificado. Revisa tu bandeja (o spam) para el enlace de verificación.</translation>
    </message>
    <message>
        <source>Cannot reach the server. Check your connection.</source>
        <translation>No se puede conectar con el servidor. Revisa tu conexión.</translation>
    </message>
    <message>
        <source>Sign in failed. Please check your credentials.</source>
        <translation>Error al iniciar sesión. Revisa tus credenciales.</translation>
    </message>
    <message>
        <source>Sign in to your account</source>
        <translation>Inicia sesión en tu cuenta</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>¿Olvidaste tu contraseña?</translation>
    </message>
    <message>
        <source>Don&apos;t have an account? Sign up</source>
        <translation>¿No tienes cuenta? Regístrate</translation>
    </message>
    <message>
        <source>Please enter your email</source>
        <translation>Introduce tu correo electrónico</translation>
    </message>
    <message>
        <source>Please enter a valid email</source>
        <translation>Introduce un correo electrónico válido</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>Introduce tu contraseña</translation>
    </message>
    <message>
        <source>Enter your email and we&apos;ll send you a link to reset your password.</source>
        <translation>Escribe tu email y te enviaremos un enlace para cambiar tu contraseña.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Send reset link</source>
        <translation>Enviar enlace</translation>
    </message>
    <message>
        <source>Check your email for the reset link. It may take a minute.</source>
        <translation>Revisa tu correo para el enlace de cambio. Puede tardar un minuto.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>Algo salió mal. Inténtalo de nuevo.</translation>
    </message>
</context>
<context>
    <name>sw::ProjectImportDialog</name>
    <message>
        <source>Select XML file</source>
        <translation>Seleccionar archivo XML</translation>
    </message>
    <message>
        <source>XML files (*.xml)</source>
        <translation>Archivos XML (*.xml)</translation>
    </message>
    <message>
        <source>Error reading file: %1</source>
        <translation>Error reading file: %1</translation>
    </message>
    <message>
        <source>Refresh Schema</source>
        <translation>Actualizar Esquema</translation>
    </message>
    <message>
        <source>Import Schema</source>
        <translation>Importar Esquema</translation>
    </message>
    <message>
        <source>Project name</source>
        <translation>Nombre del proyecto</translation>
    </message>
    <message>
        <source>My FileMaker Solution</source>
        <translation>Mi Solución FileMaker</translation>
    </message>
    <message>
        <source>In FileMaker: File → Save a Copy as XML</source>
        <translation>En FileMaker: Archivo → Guardar copia como XML</translation>
    </message>
    <message>
        <source>Parsing schema...</source>
        <translation>Analizando esquema...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Refresh project</source>
        <translation>Actualizar proyecto</translation>
    </message>
    <message>
        <source>Add project...</source>
        <translation>Añadir proyecto...</translation>
    </message>
</context>
<context>
    <name>sw::ProjectRow</name>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Delete project &quot;%1&quot;?</source>
        <translation>¿Eliminar proyecto &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Rename project</source>
        <translation>Renombrar proyecto</translation>
    </message>
    <message>
        <source>Project name</source>
        <translation>Nombre del proyecto</translation>
    </message>
    <message>
        <source>Project refreshed: %1</source>
        <translation>Proyecto actualizado: %1</translation>
    </message>
    <message>
        <source>Project added: %1</source>
        <translation>Proyecto añadido: %1</translation>
    </message>
    <message>
        <source>Could not rename the project: %1</source>
        <translation>No se pudo renombrar el proyecto: %1</translation>
    </message>
    <message>
        <source>No project</source>
        <translation>Sin proyecto</translation>
    </message>
    <message>
        <source>Add project...</source>
        <translation>Añadir proyecto...</translation>
    </message>
    <message>
        <source>Refresh from a new export...</source>
        <translation>Actualizar desde una nueva exportación...</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>Renombrar...</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Proyecto</translation>
    </message>
</context>
<context>
    <name>sw::SettingsScreen</name>
    <message numerus="yes">
        <source>Each generation costs %n credit(s). Credits never expire.</source>
        <translation>
            <numerusform>Cada generación cuesta %n crédito. Los créditos no expiran.</numerusform>
            <numerusform>Cada generación cuesta %n créditos. Los créditos no expiran.</numerusform>
        </translation>
    </message>
    <message>
        <source>Export My Data</source>
        <translation>Exportar Mis Datos</translation>
    </message>
    <message>
        <source>Delete Account</source>
        <translation>Eliminar Cuenta</translation>
    </message>
    <message>
        <source>Are you sure you want to delete your account? This action is permanent and cannot be undone. All your data (generations, projects, credits) will be permanently deleted.</source>
        <translation>¿Estás seguro de que quieres eliminar tu cuenta? Esta acción es permanente y no se puede deshacer. Todos tus datos (generaciones, proyectos, créditos) se eliminarán permanentemente.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Delete Permanently</source>
        <translation>Eliminar Permanentemente</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Créditos</translation>
    </message>
    <message>
        <source>Buy Credits</source>
        <translation>Comprar créditos</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
    <message>
        <source>Help &amp; Support</source>
        <translation>Ayuda y soporte</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Términos de Servicio</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de Privacidad</translation>
    </message>
    <message>
        <source>Data &amp; Privacy</source>
        <translation>Datos y Privacidad</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Not signed in</source>
        <translation>Sin sesión iniciada</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando...</translation>
    </message>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n crédito</numerusform>
            <numerusform>%n créditos</numerusform>
        </translation>
    </message>
    <message>
        <source>25 credits</source>
        <translation>25 créditos</translation>
    </message>
    <message>
        <source>80 credits — Save 25%</source>
        <translation>80 créditos — Ahorra 25%</translation>
    </message>
    <message>
        <source>200 credits — Save 37%</source>
        <translation>200 créditos — Ahorra 37%</translation>
    </message>
    <message>
        <source>Sweet Spot</source>
        <translation>El Favorito</translation>
    </message>
    <message>
        <source>500 credits — Save 51%</source>
        <translation>500 créditos — Ahorra 51%</translation>
    </message>
    <message>
        <source>By purchasing, you consent to immediate delivery of digital credits and waive your 14-day withdrawal right (Directive 2011/83/EU, Art. 16(m)).</source>
        <translation>Al comprar, consientes la entrega inmediata de créditos digitales y renuncias al desistimiento de 14 días (Directiva 2011/83/EU, Art. 16(m)).</translation>
    </message>
    <message>
        <source>Maybe Later</source>
        <translation>Quizá más tarde</translation>
    </message>
    <message>
        <source>Data exported successfully.</source>
        <translation>Datos exportados correctamente.</translation>
    </message>
    <message>
        <source>Could not export data. Please try again.</source>
        <translation>No se pudieron exportar los datos. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Account deleted successfully.</source>
        <translation>Cuenta eliminada correctamente.</translation>
    </message>
    <message>
        <source>Could not delete account. Please try again.</source>
        <translation>No se pudo eliminar la cuenta. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Cambiar contraseña</translation>
    </message>
    <message>
        <source>Current Password</source>
        <translation>Contraseña actual</translation>
    </message>
    <message>
        <source>Please enter your current password</source>
        <translation>Introduce tu contraseña actual</translation>
    </message>
    <message>
        <source>The current password is not correct.</source>
        <translation>La contraseña actual no es correcta.</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>Nueva contraseña</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Confirmar contraseña</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Password must be at least 6 characters</source>
        <translation>La contraseña debe tener al menos 6 caracteres</translation>
    </message>
    <message>
        <source>Passwords do not match</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
    <message>
        <source>Password changed.</source>
        <translation>Contraseña cambiada.</translation>
    </message>
    <message>
        <source>Could not change the password. Please try again.</source>
        <translation>No se pudo cambiar la contraseña. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
<context>
    <name>sw::SignupScreen</name>
    <message>
        <source>Account created.</source>
        <translation>Cuenta creada.</translation>
    </message>
    <message>
        <source>Too many attempts. Please wait a few minutes.</source>
        <translation>Demasiados intentos. Espera unos minutos.</translation>
    </message>
    <message>
        <source>This email is already registered.</source>
        <translation>Este correo ya está registrado.</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>Algo salió mal. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Términos de Servicio</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de Privacidad</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>Crear cuenta</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Confirmar contraseña</translation>
    </message>
    <message>
        <source>I confirm that I am at least 14 years old and I agree to the {{TERMS}} and {{PRIVACY}}</source>
        <translation>Confirmo que tengo al menos 14 años y acepto los {{TERMS}} y la {{PRIVACY}}</translation>
    </message>
    <message>
        <source>I confirm that I am at least 14 years old and I agree to the Terms of Service and Privacy Policy</source>
        <translation>Confirmo que tengo al menos 14 años y acepto los Términos de Servicio y la Política de Privacidad</translation>
    </message>
    <message>
        <source>Back to Login</source>
        <translation>Volver al inicio de sesión</translation>
    </message>
    <message>
        <source>Check your email</source>
        <translation>Revisa tu correo</translation>
    </message>
    <message>
        <source>We sent a verification link to your email. Click it to activate your account.</source>
        <translation>Te enviamos un enlace de verificación a tu email. Haz clic para activar tu cuenta.</translation>
    </message>
    <message>
        <source>Can&apos;t find it? Check your spam folder.</source>
        <translation>¿No lo encuentras? Revisa tu carpeta de spam.</translation>
    </message>
    <message>
        <source>You must confirm your age and agree to the Terms of Service and Privacy Policy</source>
        <translation>Debes confirmar tu edad y aceptar los Términos de Servicio y la Política de Privacidad</translation>
    </message>
    <message>
        <source>Please enter your email</source>
        <translation>Introduce tu correo electrónico</translation>
    </message>
    <message>
        <source>Please enter a valid email</source>
        <translation>Introduce un correo electrónico válido</translation>
    </message>
    <message>
        <source>Please enter a password</source>
        <translation>Introduce una contraseña</translation>
    </message>
    <message>
        <source>Password must be at least 6 characters</source>
        <translation>La contraseña debe tener al menos 6 caracteres</translation>
    </message>
    <message>
        <source>Passwords do not match</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
</context>
<context>
    <name>sw::Spinner</name>
    <message>
        <source>Loading</source>
        <translation>Cargando</translation>
    </message>
</context>
<context>
    <name>sw::UsageIndicator</name>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n crédito</numerusform>
            <numerusform>%n créditos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::WelcomeBanner</name>
    <message>
        <source>Welcome to Stepwright</source>
        <translation>Bienvenido a Stepwright</translation>
    </message>
    <message>
        <source>Describe a FileMaker script in plain language and get XML ready to paste into Script Workspace.</source>
        <translation>Describe un script de FileMaker en lenguaje natural y obtendrás XML listo para pegar en el Script Workspace.</translation>
    </message>
    <message numerus="yes">
        <source>You have %n credit(s) available.</source>
        <translation>
            <numerusform>Tienes %n crédito disponible.</numerusform>
            <numerusform>Tienes %n créditos disponibles.</numerusform>
        </translation>
    </message>
    <message>
        <source>Describe</source>
        <translation>Describe</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>Genera</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copia</translation>
    </message>
    <message>
        <source>Paste in FM</source>
        <translation>Pega en FM</translation>
    </message>
</context>
<context>
    <name>sw::XmlOutput</name>
    <message numerus="yes">
        <source>Valid XML · %n check(s) to review</source>
        <translation>
            <numerusform>XML válido · %n comprobación por revisar</numerusform>
            <numerusform>XML válido · %n comprobaciones por revisar</numerusform>
        </translation>
    </message>
    <message>
        <source>Generated XML will appear here</source>
        <translation>El XML generado aparecerá aquí</translation>
    </message>
    <message>
        <source>Valid XML</source>
        <translation>XML válido</translation>
    </message>
    <message>
        <source>Validation warnings</source>
        <translation>Advertencias de validación</translation>
    </message>
    <message>
        <source>Copying...</source>
        <translation>Copiando...</translation>
    </message>
    <message>
        <source>Copy for FileMaker</source>
        <translation>Copiar para FileMaker</translation>
    </message>
    <message>
        <source>Save as file</source>
        <translation>Guardar como archivo</translation>
    </message>
    <message>
        <source>Copy as text</source>
        <translation>Copiar como texto</translation>
    </message>
    <message>
        <source>Checks before you paste:</source>
        <translation>Comprobaciones antes de pegar:</translation>
    </message>
</context>
<context>
    <name>Finding</name>
    <message>
        <source>Unknown step “%1”</source>
        <translation>Paso desconocido «%1»</translation>
    </message>
    <message>
        <source>Step “%1” ignores “%2”</source>
        <translation>El paso «%1» ignora «%2»</translation>
    </message>
    <message>
        <source>%1 has no target: it needs a field</source>
        <translation>%1 no tiene destino: necesita un campo</translation>
    </message>
    <message>
        <source>%1 has no target: it needs a layout</source>
        <translation>%1 no tiene destino: necesita una presentación</translation>
    </message>
    <message>
        <source>%1 has no target: it needs a script</source>
        <translation>%1 no tiene destino: necesita un script</translation>
    </message>
    <message>
        <source>%1 has no target: it needs a related table</source>
        <translation>%1 no tiene destino: necesita una tabla relacionada</translation>
    </message>
    <message>
        <source>A calculation of %1 has unbalanced parentheses</source>
        <translation>Un cálculo de %1 tiene los paréntesis desequilibrados</translation>
    </message>
    <message>
        <source>A calculation of %1 has a text without its closing quote</source>
        <translation>Un cálculo de %1 tiene un texto sin su comilla de cierre</translation>
    </message>
    <message>
        <source>A calculation of %1 has a comment that never ends</source>
        <translation>Un cálculo de %1 tiene un comentario que nunca termina</translation>
    </message>
    <message>
        <source>The text is not well-formed XML</source>
        <translation>El texto no es XML bien formado</translation>
    </message>
    <message>
        <source>Step “%1” carries the id of “%2”, which is what FileMaker pastes</source>
        <translation>El paso «%1» lleva el id de «%2», que es lo que FileMaker pega</translation>
    </message>
    <message>
        <source>Else If outside an If block</source>
        <translation>Else If fuera de un bloque If</translation>
    </message>
    <message>
        <source>Else outside an If block</source>
        <translation>Else fuera de un bloque If</translation>
    </message>
    <message>
        <source>Else If after Else: it never runs</source>
        <translation>Else If después de Else: nunca se ejecuta</translation>
    </message>
    <message>
        <source>A second Else in one If block</source>
        <translation>Un segundo Else en un mismo bloque If</translation>
    </message>
    <message>
        <source>If without End If</source>
        <translation>If sin End If</translation>
    </message>
    <message>
        <source>Loop without End Loop</source>
        <translation>Loop sin End Loop</translation>
    </message>
    <message>
        <source>End If without an open If</source>
        <translation>End If sin un If abierto</translation>
    </message>
    <message>
        <source>End Loop without an open Loop</source>
        <translation>End Loop sin un Loop abierto</translation>
    </message>
    <message>
        <source>Exit Loop If outside a Loop</source>
        <translation>Exit Loop If fuera de un Loop</translation>
    </message>
    <message>
        <source>Table “%1” is not in the project</source>
        <translation>La tabla «%1» no está en el proyecto</translation>
    </message>
    <message>
        <source>Field “%1” is not in the project</source>
        <translation>El campo «%1» no está en el proyecto</translation>
    </message>
    <message>
        <source>Layout “%1” is not in the project</source>
        <translation>La presentación «%1» no está en el proyecto</translation>
    </message>
    <message>
        <source>Script “%1” is not in the project</source>
        <translation>El script «%1» no está en el proyecto</translation>
    </message>
    <message>
        <source>Value list “%1” is not in the project</source>
        <translation>La lista de valores «%1» no está en el proyecto</translation>
    </message>
    <message>
        <source>step %1</source>
        <translation>paso %1</translation>
    </message>
    <message>
        <source>(did you mean “%1”?)</source>
        <translation>(¿querías decir «%1»?)</translation>
    </message>
</context>
<context>
    <name>GenerationError</name>
    <message>
        <source>Demo mode: only the example prompts are answered. Connect a model in Settings to write any script.</source>
        <translation>Modo demo: solo se responden los ejemplos. Conecta un modelo en Ajustes para escribir cualquier script.</translation>
    </message>
    <message>
        <source>Generation failed. Please try again.</source>
        <translation>La generación falló. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Generation is taking too long. Please try again.</source>
        <translation>La generación está tardando demasiado. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Invalid input. Please check your prompt and try again.</source>
        <translation>Entrada no válida. Revisa tu prompt e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>No credits remaining. Purchase more to continue.</source>
        <translation>No te quedan créditos. Compra más para continuar.</translation>
    </message>
    <message>
        <source>No internet connection. Please check your network.</source>
        <translation>Sin conexión a internet. Revisa tu red.</translation>
    </message>
    <message>
        <source>Please wait a few seconds before generating again.</source>
        <translation>Espera unos segundos antes de generar de nuevo.</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>Algo salió mal. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Your session has expired. Please sign in again.</source>
        <translation>Tu sesión ha expirado. Inicia sesión de nuevo.</translation>
    </message>
</context>
<context>
    <name>sw::ExplainTab</name>
    <message numerus="yes">
        <source>Explain · %n credit(s)</source>
        <translation>
            <numerusform>Explicar · %n crédito</numerusform>
            <numerusform>Explicar · %n créditos</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped: partial explanation</source>
        <translation>Detenido: explicación parcial</translation>
    </message>
    <message numerus="yes">
        <source>Fix these issues · %n credit(s)</source>
        <translation>
            <numerusform>Corregir problemas · %n crédito</numerusform>
            <numerusform>Corregir problemas · %n créditos</numerusform>
        </translation>
    </message>
    <message>
        <source>Layouts</source>
        <translation>Layouts</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Subscripts</source>
        <translation>Subscripts</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Tablas</translation>
    </message>
    <message>
        <source>Variables</source>
        <translation>Variables</translation>
    </message>
</context>
<context>
    <name>sw::GenerateTab</name>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n crédito</numerusform>
            <numerusform>%n créditos</numerusform>
        </translation>
    </message>
    <message>
        <source>Custom function</source>
        <translation>Función personalizada</translation>
    </message>
    <message>
        <source>Describe what you want to generate...</source>
        <translation>Describe lo que quieres generar...</translation>
    </message>
    <message>
        <source>Generate XML</source>
        <translation>Generar XML</translation>
    </message>
    <message>
        <source>Multiple scripts</source>
        <translation>Múltiples scripts</translation>
    </message>
    <message>
        <source>Output format</source>
        <translation>Formato de salida</translation>
    </message>
    <message>
        <source>Script steps</source>
        <translation>Pasos de script</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
</context>
<context>
    <name>sw::ImproveTab</name>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n crédito</numerusform>
            <numerusform>%n créditos</numerusform>
        </translation>
    </message>
    <message>
        <source>Improve this</source>
        <translation>Mejorar esto</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>What would you like to improve?</source>
        <translation>¿Qué te gustaría mejorar?</translation>
    </message>
</context>
<context>
    <name>sw::PastedScriptCard</name>
    <message>
        <source>Copy as text</source>
        <translation>Copiar como texto</translation>
    </message>
    <message>
        <source>Copied as text.</source>
        <translation>Copiado como texto.</translation>
    </message>
    <message>
        <source>Failed to copy to clipboard.</source>
        <translation>Error al copiar al portapapeles.</translation>
    </message>
    <message>
        <source>This script cannot be shown as text.</source>
        <translation>Este script no se puede mostrar como texto.</translation>
    </message>
    <message numerus="yes">
        <source>%1 — %n step(s)</source>
        <translation>
            <numerusform>%1 — %n paso</numerusform>
            <numerusform>%1 — %n pasos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n script(s)</source>
        <translation>
            <numerusform>%n script</numerusform>
            <numerusform>%n scripts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n custom function(s)</source>
        <translation>
            <numerusform>%n función personalizada</numerusform>
            <numerusform>%n funciones personalizadas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Custom function — %n parameter(s)</source>
        <translation>
            <numerusform>Función personalizada — %n parámetro</numerusform>
            <numerusform>Función personalizada — %n parámetros</numerusform>
        </translation>
    </message>
    <message>
        <source>In FileMaker, select the steps and copy them (%1), then press Paste from FileMaker.</source>
        <translation>En FileMaker, selecciona los pasos y cópialos (%1); después pulsa Pegar desde FileMaker.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>No FileMaker script found in clipboard.</source>
        <translation>No se encontró un script de FileMaker en el portapapeles.</translation>
    </message>
    <message>
        <source>Paste from FileMaker</source>
        <translation>Pegar desde FileMaker</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Script</translation>
    </message>
    <message>
        <source>Script too large (%1 steps). Maximum is 200.</source>
        <translation>Script demasiado grande (%1 pasos). Máximo 200.</translation>
    </message>
    <message>
        <source>The clipboard content is not valid FileMaker XML.</source>
        <translation>El contenido del portapapeles no es XML válido de FileMaker.</translation>
    </message>
</context>
<context>
    <name>sw::ResultPanel</name>
    <message>
        <source>Copied as text.</source>
        <translation>Copiado como texto.</translation>
    </message>
    <message>
        <source>Copied to clipboard! Ready to paste in FileMaker.</source>
        <translation>¡Copiado al portapapeles! Listo para pegar en FileMaker.</translation>
    </message>
    <message>
        <source>Could not save the file: %1</source>
        <translation>No se pudo guardar el archivo: %1</translation>
    </message>
    <message>
        <source>Failed to copy to clipboard.</source>
        <translation>Error al copiar al portapapeles.</translation>
    </message>
    <message>
        <source>Paste in FileMaker: File → Manage → Custom Functions → Paste (%1)</source>
        <translation>Pega en FileMaker: Archivo → Gestionar → Funciones personalizadas → Pegar (%1)</translation>
    </message>
    <message>
        <source>Paste in FileMaker: Script Workspace → open a script → Paste (%1)</source>
        <translation>Pega en FileMaker: Script Workspace → abre un script → Pegar (%1)</translation>
    </message>
    <message>
        <source>Paste in FileMaker: Script Workspace → paste in the script list (%1)</source>
        <translation>Pega en FileMaker: Script Workspace → pegar en el listado de scripts (%1)</translation>
    </message>
    <message>
        <source>Save as file</source>
        <translation>Guardar como archivo</translation>
    </message>
    <message>
        <source>Saved to %1</source>
        <translation>Guardado en %1</translation>
    </message>
    <message>
        <source>XML files (*.xml)</source>
        <translation>Archivos XML (*.xml)</translation>
    </message>
</context>
<context>
    <name>LocalBackendStatus</name>
    <message>
        <source>it ended without a message</source>
        <translation>terminó sin ningún mensaje</translation>
    </message>
    <message>
        <source>The local backend stopped: %1. Restart Stepwright.</source>
        <translation>El servidor local se detuvo: %1. Reinicia Stepwright.</translation>
    </message>
    <message>
        <source>The local backend is restarting…</source>
        <translation>El servidor local se está reiniciando…</translation>
    </message>
</context>
<context>
    <name>LocalBackendService</name>
    <message>
        <source>The local backend&apos;s program could not be run (%1).</source>
        <translation>No se pudo ejecutar el programa del servidor local (%1).</translation>
    </message>
    <message>
        <source>No answer within %1 seconds.</source>
        <translation>Sin respuesta en %1 segundos.</translation>
    </message>
</context>
<context>
    <name>sw::ModelSection</name>
    <message>
        <source>Demo (example prompts only)</source>
        <translation>Demo (solo los ejemplos)</translation>
    </message>
    <message>
        <source>llama.cpp server</source>
        <translation>Servidor llama.cpp</translation>
    </message>
    <message>
        <source>Other (OpenAI-compatible)</source>
        <translation>Otro (compatible con OpenAI)</translation>
    </message>
    <message>
        <source>The demo needs no connection: it answers the example prompts.</source>
        <translation>La demo no necesita conexión: responde a los ejemplos.</translation>
    </message>
    <message>
        <source>Testing the connection…</source>
        <translation>Probando la conexión…</translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation>Conectado: %1</translation>
    </message>
    <message>
        <source>The test failed without a reason.</source>
        <translation>La prueba falló sin indicar el motivo.</translation>
    </message>
    <message>
        <source>The model settings were not saved.</source>
        <translation>No se guardaron los ajustes del modelo.</translation>
    </message>
    <message>
        <source>Model settings saved. New requests use them.</source>
        <translation>Ajustes del modelo guardados. Las nuevas peticiones los usan.</translation>
    </message>
    <message>
        <source>Asking the service for its models…</source>
        <translation>Pidiendo al servicio sus modelos…</translation>
    </message>
    <message>
        <source>The service lists no models: type the model&apos;s name.</source>
        <translation>El servicio no lista modelos: escribe el nombre del modelo.</translation>
    </message>
    <message>
        <source>Models listed: %1.</source>
        <translation>Modelos disponibles: %1.</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modelo</translation>
    </message>
    <message>
        <source>The service that writes your scripts. The key stays on this computer, in the local backend&apos;s data folder.</source>
        <translation>El servicio que escribe tus scripts. La clave se queda en este ordenador, en la carpeta de datos del servidor local.</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Servicio</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>URL base</translation>
    </message>
    <message>
        <source>Model name</source>
        <translation>Nombre del modelo</translation>
    </message>
    <message>
        <source>List models</source>
        <translation>Listar modelos</translation>
    </message>
    <message>
        <source>API key</source>
        <translation>Clave de API</translation>
    </message>
    <message>
        <source>Remove key</source>
        <translation>Quitar la clave</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Probar la conexión</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>The key is removed when you save</source>
        <translation>La clave se quitará al guardar</translation>
    </message>
    <message>
        <source>Key saved</source>
        <translation>Clave guardada</translation>
    </message>
    <message>
        <source>Paste the service&apos;s key</source>
        <translation>Pega la clave del servicio</translation>
    </message>
    <message>
        <source>Not needed for a local model server</source>
        <translation>No hace falta con un servidor de modelos local</translation>
    </message>
</context>
</TS>
