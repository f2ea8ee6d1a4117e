<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>EmbeddedBackend</name>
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
    <name>sw::LoginScreen</name>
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
    <name>sw::SettingsScreen</name>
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
    <message>
        <source>%1 credits</source>
        <translation>%1 créditos</translation>
    </message>
    <message>
        <source>Each generation costs 1 credit. Credits never expire.</source>
        <translation>Cada generación cuesta 1 crédito. Los créditos no expiran.</translation>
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
</context>
<context>
    <name>sw::SignedInPage</name>
    <message>
        <source>Signed in as %1</source>
        <translation>Sesión iniciada como %1</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>sw::SignupScreen</name>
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
</TS>
